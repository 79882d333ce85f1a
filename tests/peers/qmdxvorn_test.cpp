// The driver module, loaded for real behind \\.\QMDXVORN and asked through the support
// library's requests, answering from a packet status planted as vornd writes it.
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scratch_root.h"
#include "vorn/packet_status_text.h"
#include "vorn/status_liveness.h"
#include "vorn/support.h"

namespace {

using vorn::packet::PacketStatus;

// Each test gets a fresh ScratchRoot, so a status file planted in one test never reaches another;
// the driver reads the packet status from that root's path unless VORN_PACKET_STATUS points
// elsewhere.
class DriverModuleTest : public ::testing::Test {
protected:
    // The last argument 1 overwrites any VORN_DRIVER_PATH already in the environment, so the
    // library loads the module built with these tests.
    void SetUp() override { ::setenv("VORN_DRIVER_PATH", QMDXVORN_DRIVER_DIR, 1); }

    // A running vornd protecting 192.0.2.7, with 192.0.2.8 blocked.
    static PacketStatus running() {
        PacketStatus status{};
        status.service = PacketStatus::Service::running;
        status.interfaceName = "vorn0";
        status.engineRunning = true;
        // The third field is protectedNow, so the first row is protected and the second blocked;
        // requests 18 and 19 later count these as 2 peers and 1 protected.
        status.peers = {{"1:192.0.2.7", "192.0.2.7", true, 1000, 92, 180, "", ""},
                        {"8:00ff", "192.0.2.8", false, 0, 0, 0, "", ""}};
        // The name is stored in lower case, yet the test reads "VORN_MARK" and gets -2, so
        // parameter lookup ignores case.
        status.parameters = {{"vorn_syslog_level", 2}, {"vorn_mark", -2}};
        return status;
    }

    void plant(const PacketStatus& status, long long age = 0) const {
        // The text is stamped with the current time minus age seconds, so an age of 16 makes a
        // status stale while 0 keeps it current. The temporary stream is closed at the end of the
        // statement, so the file is complete before the next request.
        std::ofstream(m_root.packet_status()) << vorn::packet::packet_status_text(
            status, static_cast<long long>(std::time(nullptr)) - age);
    }

    vorn::test::ScratchRoot m_root;
};

int32_t state_of(const char* address, int32_t& state) {
    // inet_addr gives the address in network byte order; the out-parameter travels as a pointer
    // cast to vorn_word_t.
    return vorn_request_17(::inet_addr(address), reinterpret_cast<vorn_word_t>(&state));
}

int32_t count(int32_t (*request)(vorn_word_t), int32_t& peers) {
    // Requests 18 and 19 each take only an out-pointer, so one helper serves both.
    return request(reinterpret_cast<vorn_word_t>(&peers));
}

TEST_F(DriverModuleTest, ParametersComeFromTheRunningService) {
    plant(running());
    int32_t value = -99;
    EXPECT_EQ(vorn_read_param("vorn_syslog_level", &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(vorn_read_param("VORN_MARK", &value), 0);
    EXPECT_EQ(value, -2);
    value = -99;
    // An unknown name gets VORN_REPLY_NOT_KNOWN and leaves value as it was (-99).
    EXPECT_EQ(vorn_read_param("unknown", &value), VORN_REPLY_NOT_KNOWN);
    EXPECT_EQ(value, -99);
    EXPECT_EQ(vorn_read_param(nullptr, &value), VORN_REPLY_NOT_ANSWERED);
    EXPECT_EQ(vorn_read_param("vorn_syslog_level", nullptr), VORN_REPLY_NOT_ANSWERED);
}

// The engine offers none of the ciphers the tables name: every value is 0, and the whole
// buffer is written.
TEST_F(DriverModuleTest, TheAlgorithmValuesAreThoseOfTheEngine) {
    plant(running());
    for (auto request : {vorn_read_key_alg_info, vorn_read_crypt_alg_info}) {
        std::array<unsigned char, VORN_ALG_INFO_SIZE> buffer{};
        // Filling with 0xAB lets a buffer the driver never wrote be told apart from one written
        // with zeros.
        buffer.fill(0xAB);
        EXPECT_EQ(request(buffer.data()), 0);
        EXPECT_EQ(buffer, (std::array<unsigned char, VORN_ALG_INFO_SIZE>{}));
        EXPECT_EQ(request(nullptr), VORN_REPLY_NOT_ANSWERED);
    }
}

TEST_F(DriverModuleTest, PeersAndProtectionAreThoseOfTheRunningService) {
    const vorn::packet::StatusLiveness vornd(m_root.packet_status());
    // The lock must be held before any status counts as current; a fresh file alone is not enough,
    // as the next test shows.
    ASSERT_TRUE(vornd.held()) << vornd.why();
    plant(running());
    int32_t answer = -99;
    EXPECT_EQ(state_of("192.0.2.7", answer), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(state_of("192.0.2.8", answer), 0);
    EXPECT_EQ(answer, 0);
    answer = -99;
    EXPECT_EQ(state_of("192.0.2.9", answer), VORN_REPLY_NOT_KNOWN);
    EXPECT_EQ(answer, -99);
    // A null out-pointer is refused before any lookup.
    EXPECT_EQ(vorn_request_17(::inet_addr("192.0.2.7"), 0), VORN_REPLY_NOT_ANSWERED);
    EXPECT_EQ(count(vorn_request_18, answer), 0);
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(count(vorn_request_19, answer), 0);
    EXPECT_EQ(answer, 1);
    // Request 24 returns its answer directly: 1 while the engine runs.
    EXPECT_EQ(vorn_request_24(0), 1);

    // Read afresh: the engine gone, nothing is protected any more.
    PacketStatus stopped = running();
    stopped.engineRunning = false;
    stopped.peers[0].protectedNow = false;
    // The status is planted again, and the next request reads it afresh rather than from an
    // earlier answer.
    plant(stopped);
    EXPECT_EQ(vorn_request_24(0), 0);
    EXPECT_EQ(count(vorn_request_19, answer), 0);
    EXPECT_EQ(answer, 0);
}

// Without a current word from vornd, nothing about it is answered and nothing written.
TEST_F(DriverModuleTest, WithoutARunningServiceNothingIsToldAsCurrent) {
    PacketStatus stopped = running();
    stopped.service = PacketStatus::Service::stopped;
    const struct {
        const char* what;
        PacketStatus status;
        long long age;
    } cases[] = {{"stale", running(), 16}, {"stopped", stopped, 0}};
    auto ask_everything = [](const char* what) {
        int32_t value = -99;
        EXPECT_EQ(vorn_read_param("vorn_syslog_level", &value), VORN_REPLY_SERVICE_DOWN) << what;
        EXPECT_EQ(state_of("192.0.2.7", value), VORN_REPLY_SERVICE_DOWN) << what;
        EXPECT_EQ(count(vorn_request_18, value), VORN_REPLY_SERVICE_DOWN) << what;
        EXPECT_EQ(value, -99) << what;
        EXPECT_EQ(vorn_request_24(0), 0) << what;
        std::array<unsigned char, VORN_ALG_INFO_SIZE> buffer{};
        buffer.fill(0xAB);
        EXPECT_EQ(vorn_read_key_alg_info(buffer.data()), VORN_REPLY_SERVICE_DOWN) << what;
        EXPECT_EQ(buffer[0], 0xAB) << what;
    };
    // Before any plant, no status file exists at all.
    ask_everything("absent");
    for (const auto& entry : cases) {
        plant(entry.status, entry.age);
        ask_everything(entry.what);
    }
    // vornd killed: its status is fresh, but nothing holds its lock any more.
    { const vorn::packet::StatusLiveness ended(m_root.packet_status()); }
    plant(running());
    ask_everything("ended without a word");
    // A status where vornd would not write it is not believed.
    const std::string open = m_root.root() + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    // chmod follows mkdir because the umask can strip bits from mkdir's mode; 0777 lets others
    // write the directory.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ::setenv("VORN_PACKET_STATUS", (open + "/vornd.status").c_str(), 1);
    std::ofstream(open + "/vornd.status")
        << vorn::packet::packet_status_text(running(), static_cast<long long>(std::time(nullptr)));
    ask_everything("in a directory others may write");
}

TEST_F(DriverModuleTest, RequestsWithoutAMeaningAreRefused) {
    plant(running());
    EXPECT_EQ(vorn_request_0(1), VORN_REPLY_NOT_ANSWERED);
    EXPECT_EQ(vorn_request_12(1), VORN_REPLY_NOT_ANSWERED);
    EXPECT_EQ(vorn_request_23(1, 2, 3, 4), VORN_REPLY_NOT_ANSWERED);
    EXPECT_EQ(vorn_request_27(1, 2, 3, 4), VORN_REPLY_NOT_ANSWERED);
    EXPECT_EQ(vorn_driver_request(VORN_CONTROL_CODE, 13, 0, 0, 0, 0), VORN_REPLY_NOT_ANSWERED);
    EXPECT_EQ(vorn_driver_request(VORN_CONTROL_CODE, 99, 0, 0, 0, 0), VORN_REPLY_NOT_ANSWERED);
    // Any code other than VORN_CONTROL_CODE gets -1 instead of a driver reply.
    EXPECT_EQ(vorn_driver_request(21, 0, 0, 0, 0, 0), -1); // not the driver's control code
}

} // namespace
