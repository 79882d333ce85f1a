// The packet status file as its readers see it: what vornd writes comes back whole, and a
// file that is missing, old, stopped or damaged is told as such, never taken for current.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "scratch_root.h"
#include "vorn/packet_status.h"
#include "vorn/packet_status_text.h"

namespace {

using vorn::packet::PacketStatus;
using Service = PacketStatus::Service;

long long now() {
    return static_cast<long long>(std::time(nullptr));
}

PacketStatus sample() {
    PacketStatus status{};
    status.service = Service::running;
    status.interfaceName = "vorn0";
    status.hostKey = "8:0011";
    status.storeState = "the key manager is unlocked";
    status.engineRunning = true;
    status.peers = {
        {"1:192.0.2.7", "192.0.2.7", true, 1000, 92, 180, "", "Office gateway"},
        {"8:00ff", "192.0.2.8", false, 0, 0, 0, "issuer unknown", ""},
        {"", "192.0.2.10", false, 0, 0, 0, "removed; stays blocked until unblocked", "-"}};
    status.problems = {"address 192.0.2.9 is this host's own"};
    status.parameters = {{"vorn_syslog_level", 7}, {"vorn_port", 51820}};
    status.unblockDirectory = "/var/lib/vorn/vornd/unblock";
    return status;
}

class PacketStatusFile : public ::testing::Test {
protected:
    const std::string& directory() const { return m_directory.path(); }
    std::string path() const { return directory() + "/vornd.status"; }
    PacketStatus read(const std::string& text) const {
        std::ofstream(path(), std::ios::binary) << text;
        return vorn::packet::read_packet_status(path());
    }

private:
    vorn::test::ScratchDirectory m_directory;
};

TEST_F(PacketStatusFile, WhatVorndWritesIsReadBackWhole) {
    const std::string text = packet_status_text(sample(), now() - 3);
    // Empty fields are "-", a value that is "-" is told apart from one.
    EXPECT_NE(text.find("peer=1:192.0.2.7 192.0.2.7 protected 1000 92 180 - Office%20gateway\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("peer=- 192.0.2.10 blocked 0 0 0 removed;%20stays%20blocked%20until%20"
                        "unblocked %2D\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("unblock-requests=/var/lib/vorn/vornd/unblock\n"), std::string::npos);
    const PacketStatus status = read(text);
    EXPECT_EQ(status.service, Service::running);
    EXPECT_GE(status.ageSeconds, 3);
    EXPECT_LT(status.ageSeconds, 10);
    EXPECT_EQ(status.interfaceName, "vorn0");
    EXPECT_EQ(status.hostKey, "8:0011");
    EXPECT_EQ(status.storeState, "the key manager is unlocked");
    EXPECT_TRUE(status.engineRunning);
    EXPECT_EQ(status.engineProblem, "");
    EXPECT_EQ(status.unblockDirectory, "/var/lib/vorn/vornd/unblock");
    const PacketStatus expected = sample();
    ASSERT_EQ(status.peers.size(), expected.peers.size());
    for (std::size_t at = 0; at < status.peers.size(); ++at) {
        const auto& read = status.peers[at];
        const auto& written = expected.peers[at];
        EXPECT_EQ(read.name, written.name) << at;
        EXPECT_EQ(read.address, written.address) << at;
        EXPECT_EQ(read.protectedNow, written.protectedNow) << at;
        EXPECT_EQ(read.lastHandshake, written.lastHandshake) << at;
        EXPECT_EQ(read.received, written.received) << at;
        EXPECT_EQ(read.sent, written.sent) << at;
        EXPECT_EQ(read.reason, written.reason) << at;
        EXPECT_EQ(read.description, written.description) << at;
    }
    EXPECT_EQ(status.problems, sample().problems);
    EXPECT_EQ(status.parameters, sample().parameters);
}

// The six fields of an older vornd's peer lines, and fields a later one may add.
TEST_F(PacketStatusFile, OlderAndLaterPeerLinesAreRead) {
    PacketStatus bare = sample();
    bare.peers.clear();
    const std::string head = packet_status_text(bare, now());
    const struct {
        const char* line;
        bool protectedNow;
        const char* name;
        const char* reason;
        const char* description;
    } cases[] = {
        {"peer=1:a 192.0.2.1 protected 5 6 7", true, "1:a", "", ""},
        {"peer=1:a 192.0.2.1 blocked 0 0 0", false, "1:a", "", ""},
        {"peer=1:a 192.0.2.1 blocked 0 0 0 why", false, "1:a", "why", ""},
        {"peer=1:a 192.0.2.1 blocked 0 0 0 - -", false, "1:a", "", ""},
        {"peer=%2D 192.0.2.1 blocked 0 0 0 %2D %2D", false, "-", "-", "-"},
        {"peer=- 192.0.2.1 blocked 0 0 0 why text later 42", false, "", "why", "text"},
    };
    for (const auto& entry : cases) {
        const PacketStatus status = read(head + entry.line + "\n");
        ASSERT_EQ(status.peers.size(), 1u) << entry.line;
        EXPECT_EQ(status.problems.size(), 1u) << entry.line; // sample()'s own
        const auto& peer = status.peers[0];
        EXPECT_EQ(peer.address, "192.0.2.1") << entry.line;
        EXPECT_EQ(peer.protectedNow, entry.protectedNow) << entry.line;
        EXPECT_EQ(peer.name, entry.name) << entry.line;
        EXPECT_EQ(peer.reason, entry.reason) << entry.line;
        EXPECT_EQ(peer.description, entry.description) << entry.line;
    }
}

// Each way a reader must not take the file for a running service's current word.
TEST_F(PacketStatusFile, MissingOldStoppedOrForeignFilesAreToldAsSuch) {
    PacketStatus stopped = sample();
    stopped.service = Service::stopped;
    const struct {
        const char* what;
        std::string text;
        Service service;
        const char* problem; // in problems, when not empty
    } cases[] = {
        {"stale", packet_status_text(sample(), now() - 16), Service::stale, ""},
        {"just fresh", packet_status_text(sample(), now() - 14), Service::running, ""},
        {"stopped", packet_status_text(stopped, now()), Service::stopped, ""},
        {"stopped long ago", packet_status_text(stopped, now() - 3600), Service::stopped, ""},
        {"the old table", "vornd on vorn0: engine running\n", Service::absent, "no version"},
        {"a newer format", "vorn-packet-status=2\nwritten=1\n", Service::absent, "version 2"},
        {"empty", "", Service::absent, "no version"},
        {"no time", "vorn-packet-status=1\nservice=running\n", Service::absent,
         "does not say when"},
    };
    for (const auto& entry : cases) {
        const PacketStatus status = read(entry.text);
        EXPECT_EQ(status.service, entry.service) << entry.what;
        if (*entry.problem != '\0') {
            ASSERT_EQ(status.problems.size(), 1u) << entry.what;
            EXPECT_NE(status.problems[0].find(entry.problem), std::string::npos)
                << entry.what << ": " << status.problems[0];
        }
    }
    std::remove(path().c_str());
    const PacketStatus missing = vorn::packet::read_packet_status(path());
    EXPECT_EQ(missing.service, Service::absent);
    EXPECT_EQ(missing.problems, std::vector<std::string>{"no " + path()});
    EXPECT_TRUE(missing.peers.empty());
    // A directory where the file should be, a device that never ends, a file too large.
    for (const std::string& odd : {directory(), std::string("/dev/zero")}) {
        const PacketStatus status = vorn::packet::read_packet_status(odd);
        EXPECT_EQ(status.service, Service::absent) << odd;
        EXPECT_NE(status.problems.at(0).find("not a file"), std::string::npos) << odd;
    }
    std::ofstream(path()) << "vorn-packet-status=1\n";
    ASSERT_EQ(::truncate(path().c_str(), 17 << 20), 0);
    EXPECT_NE(vorn::packet::read_packet_status(path()).problems.at(0).find("too large"),
              std::string::npos);
}

// A damaged line is skipped and named; the rest of the file still counts.
TEST_F(PacketStatusFile, DamagedLinesAreSkippedAndNamed) {
    const std::string good = packet_status_text(sample(), now());
    const struct {
        const char* line;
    } cases[] = {
        {"no equals sign"},
        {"peer=too few fields"},
        {"peer=1:a 192.0.2.1 maybe 0 0 0"},
        {"peer=1:a 192.0.2.1 protected soon 0 0"},
        {"peer=1:a 192.0.2.1 protected 0 -5 0"},
        {"peer=1:a 192.0.2.1 protected 0 0 99999999999999999999999"},
        {"peer=1:%zz 192.0.2.1 protected 0 0 0"},
        {"parameter=vorn_syslog_level"},
        {"parameter=vorn_syslog_level seven"},
        {"service=dozing"},
        {"engine=maybe"},
        {"written=yesterday"},
        {"store=cut short %4"},
    };
    for (const auto& entry : cases) {
        const PacketStatus status = read(good + entry.line + "\n");
        EXPECT_EQ(status.service, Service::running) << entry.line;
        EXPECT_EQ(status.peers.size(), 3u) << entry.line;
        EXPECT_EQ(status.parameters.size(), 2u) << entry.line;
        ASSERT_EQ(status.problems.size(), 2u) << entry.line;
        EXPECT_NE(status.problems[1].find(" is damaged and was skipped"), std::string::npos)
            << entry.line;
    }
    // A key a later vornd adds is not damage.
    EXPECT_EQ(read(good + "uptime=12\n").problems.size(), 1u);
}

// A name with spaces, line ends, '%', control and high bytes stays one name.
TEST_F(PacketStatusFile, ANameWithOddBytesComesBackAsItWas) {
    PacketStatus odd = sample();
    const std::string name("a b\nc\r%20\t\x01\x7f\xff\xc3\xa9=\0end", 20);
    odd.peers[0].name = name;
    odd.peers[0].description = name;
    odd.peers[1].reason = name;
    odd.problems = {"two\nlines"};
    odd.parameters = {{"with space", -3}};
    const std::string text = packet_status_text(odd, now());
    EXPECT_EQ(text.find('\0'), std::string::npos);
    const PacketStatus status = read(text);
    ASSERT_EQ(status.peers.size(), 3u);
    EXPECT_EQ(status.peers[0].name, name);
    EXPECT_EQ(status.peers[0].address, "192.0.2.7");
    EXPECT_EQ(status.peers[0].description, name);
    EXPECT_EQ(status.peers[1].reason, name);
    EXPECT_EQ(status.problems, odd.problems);
    EXPECT_EQ(status.parameters, odd.parameters);
}

TEST_F(PacketStatusFile, ThePathIsTheEnvironmentsElseTheDefault) {
    const char* before = std::getenv("VORN_PACKET_STATUS");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("VORN_PACKET_STATUS", path().c_str(), 1);
    EXPECT_EQ(vorn::packet::packet_status_path(), path());
    ::setenv("VORN_PACKET_STATUS", "", 1);
    EXPECT_EQ(vorn::packet::packet_status_path(), "/run/vorn/vornd.status");
    if (before != nullptr) {
        ::setenv("VORN_PACKET_STATUS", kept.c_str(), 1);
    } else {
        ::unsetenv("VORN_PACKET_STATUS");
    }
}

} // namespace
