// keymgrd against malformed and truncated requests sent on a raw socket.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "keymgrd_fixture.h"
#include "tolvak32.h"

namespace {

using vorn::test::KeymgrdTest;

std::string u32(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

std::string field(const std::string& data) {
    std::string bytes;
    bytes += static_cast<char>(data.size() & 0xFF);
    bytes += static_cast<char>(data.size() >> 8);
    return bytes + data;
}

std::string frame(const std::string& body) {
    return u32(static_cast<std::uint32_t>(body.size())) + body;
}

// A name record: name-space id, three reserved bytes, node length, 24 node bytes.
std::string name_record(std::uint8_t nsid, std::uint32_t nodeLength) {
    return std::string(1, static_cast<char>(nsid)) + std::string(3, '\0') + u32(nodeLength) +
           std::string(24, '\x01');
}

std::string cert_edit(const std::string& record, std::uint32_t type, const std::string& name) {
    return frame("\x04" + field(record) + u32(type) + field(name) + field("value"));
}

// A well-formed addition as entryAdd and a batch carry it: kind, flags, name, description, data.
std::string addition() {
    return u32(1) + std::string(1, '\0') + field(name_record(1, 4)) + field("d") + u32(1) + "x";
}

struct Malformed {
    const char* what;
    std::string bytes;
};

// Sends bytes, ends the sending side and returns the whole reply (length prefix included),
// or a text on failure.
testing::AssertionResult exchange(const std::string& socketPath, const std::string& bytes,
                                  std::string& reply) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return testing::AssertionFailure() << "connect: " << std::strerror(errno);
    }
    if (!bytes.empty() &&
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        close(fd);
        return testing::AssertionFailure() << "send: " << std::strerror(errno);
    }
    shutdown(fd, SHUT_WR);
    reply.clear();
    char buffer[64];
    ssize_t got = 0;
    while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    if (reply.size() < 8) {
        return testing::AssertionFailure() << "reply of " << reply.size() << " bytes";
    }
    return testing::AssertionSuccess();
}

// The status of a reply exchange() received.
std::int32_t status_of(const std::string& reply) {
    return static_cast<std::int32_t>(
        static_cast<unsigned char>(reply[4]) | static_cast<unsigned char>(reply[5]) << 8 |
        static_cast<unsigned char>(reply[6]) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(reply[7])) << 24);
}

// Sends bytes and returns the reply's status, for a reply that is a status alone.
testing::AssertionResult reply_status(const std::string& socketPath, const std::string& bytes,
                                      std::int32_t& status) {
    std::string reply;
    if (testing::AssertionResult exchanged = exchange(socketPath, bytes, reply); !exchanged) {
        return exchanged;
    }
    if (reply.size() != 8 || reply.substr(0, 4) != u32(4)) {
        return testing::AssertionFailure() << "reply of " << reply.size() << " bytes";
    }
    status = status_of(reply);
    return testing::AssertionSuccess();
}

// The first password set ("pw"), then locked.
void set_password_and_lock(const std::string& socketPath) {
    std::int32_t status = -1;
    ASSERT_TRUE(reply_status(socketPath, frame("\x03" + field("pw") + field("")), status));
    ASSERT_EQ(status, KMI_OK);
    ASSERT_TRUE(reply_status(socketPath, frame("\x06"), status));
    ASSERT_EQ(status, KMI_OK);
}

class KeymgrProtocol : public KeymgrdTest {};

TEST_F(KeymgrProtocol, MalformedRequestsGetAnErrorAndTheServiceGoesOn) {
    const Malformed cases[] = {
        {"nothing at all", ""},
        {"truncated length", std::string("\x02\x00", 2)},
        {"zero length", u32(0)},
        {"length beyond the limit", u32(96 * 1024 + 1) + "\x01"},
        {"huge length", u32(0xFFFFFFFF)},
        {"truncated body", u32(10) + "\x02\x03"},
        {"unknown operation", frame("\x60")},
        {"the retired listing by position", frame("\x05" + u32(0))},
        {"operation zero", frame(std::string(1, '\0'))},
        {"probe with trailing bytes", frame(std::string("\x01\x00", 2))},
        {"login without its field", frame("\x02")},
        {"field longer than the body", frame(std::string("\x02\xff\x00"
                                                         "abc",
                                                         6))},
        {"half a field length", frame("\x02\x05")},
        {"password holding a NUL", frame("\x02" + field(std::string("a\0b", 3)))},
        {"login with an extra field", frame("\x02" + field("pw") + field("x"))},
        {"password set missing the old one", frame("\x03" + field("new"))},
        {"short name record", frame("\x04" + field("abc") + u32(1) + field("N") + field("v"))},
        {"node longer than 24 bytes", cert_edit(name_record(1, 25), 1, "DESCRIPTION")},
        {"name space beyond the table", cert_edit(name_record(12, 4), 1, "DESCRIPTION")},
        {"unknown attribute type", cert_edit(name_record(1, 4), 7, "DESCRIPTION")},
        {"empty attribute name", cert_edit(name_record(1, 4), 1, "")},
        {"attribute name too long", cert_edit(name_record(1, 4), 1, std::string(300, 'N'))},
        {"listing without its name", frame("\x0b")},
        {"lock with a field", frame("\x06" + field("x"))},
        {"pool beyond 4096 bytes", frame("\x07" + field(std::string(4097, 'p')) + field("d"))},
        {"addition with unknown flags",
         frame("\x08" + u32(1) + "\x04" + field(name_record(1, 4)) + field("d") + u32(1) + "x")},
        {"addition whose data runs past the body",
         frame("\x08" + u32(1) + std::string(1, '\0') + field(name_record(1, 4)) + field("d") +
               u32(1000) + "x")},
        {"export with a short name record", frame("\x09" + field("abc"))},
        {"shared secret without the test seam",
         frame("\x64" + field(name_record(8, 16)) + field(name_record(8, 16)))},
        {"listing after a short name record", frame("\x0b" + field("abc"))},
        {"listing with trailing bytes", frame("\x0b" + field("") + u32(1) + "x")},
        {"listing of a kind no entry has", frame("\x0b" + field("") + u32(4))},
        {"listing of every kind named without flags", frame("\x0b" + field("") + u32(0xFFFFFFFF))},
        {"listing below every kind", frame("\x0b" + field("") + u32(0xFFFFFFFE) + "\x01")},
        {"listing with unknown flags", frame("\x0b" + field("") + u32(0xFFFFFFFF) + "\x03")},
        {"listing with bytes after its flags", frame("\x0b" + field("") + u32(1) + "\x01x")},
        {"look-up without its name", frame("\x0d")},
        {"look-up with a short name record", frame("\x0d" + field("abc"))},
        {"chain with trailing bytes", frame("\x0e" + field(name_record(1, 4)) + "x")},
        {"batch of no additions", frame(std::string("\x0f\x00", 2))},
        {"batch of more than 64", frame("\x0f\x41" + addition())},
        {"batch counting more than it holds", frame("\x0f\x02" + addition())},
        {"batch with trailing bytes", frame("\x0f\x01" + addition() + "x")},
        {"engine step unknown", frame("\x0c\x09")},
        {"engine listing with unknown flags", frame("\x0c\x02" + field("") + "\x02")},
        {"engine listing with bytes after its flags", frame("\x0c\x02" + field("") + "\x01x")},
        {"engine wait without its seconds", frame("\x0c\x03" + field(""))},
        {"engine wait beyond 15 seconds", frame("\x0c\x03" + field("") + "\x10")},
        {"engine wait for a generation too long",
         frame("\x0c\x03" + field(std::string(65, 'g')) + "\x01")},
        {"engine changes with trailing bytes", frame("\x0c\x04" + field("") + "x")},
        {"engine changes without a generation", frame("\x0c\x04")},
        {"engine wait with trailing bytes", frame("\x0c\x03" + field("") + "\x01x")},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t status = 0;
        ASSERT_TRUE(reply_status(keymgrd().socket_path(), c.bytes, status));
        EXPECT_EQ(status, KMI_ERR_PROTOCOL);

        const vorn::test::KeymgrProbe probe = vorn::test::probe_keymgr();
        ASSERT_EQ(probe.error, KMI_OK);
        EXPECT_EQ(probe.state, KMI_STATE_WORKING);
        EXPECT_EQ(probe.keys, KMK_STATE_NO_PASSWORD);
    }
    EXPECT_EQ(keymgrd().show().output, "password=none\n");
}

TEST_F(KeymgrProtocol, WellFormedRawRequestsAreAnswered) {
    ASSERT_NO_FATAL_FAILURE(set_password_and_lock(keymgrd().socket_path()));
    std::int32_t status = -1;
    ASSERT_TRUE(
        reply_status(keymgrd().socket_path(), cert_edit(name_record(1, 4), 1, "N"), status));
    EXPECT_EQ(status, KMI_ERR_LOCKED);
    ASSERT_TRUE(reply_status(keymgrd().socket_path(), frame("\x02" + field("pw")), status));
    EXPECT_EQ(status, KMI_OK);
    ASSERT_TRUE(
        reply_status(keymgrd().socket_path(), cert_edit(name_record(1, 4), 1, "N"), status));
    EXPECT_EQ(status, KMI_OK);
}

// Every operation, well-formed, with the status it gets while locked: one that needs a
// login gets KMI_ERR_LOCKED alone, whatever it names; the others are answered as ever.
struct Operation {
    const char* what;
    std::string bytes;
    std::int32_t whileLocked;
};

std::vector<Operation> every_operation() {
    const std::string key = field(name_record(8, 16));
    return {
        {"probe", frame("\x01"), KMI_OK},
        {"login with a wrong password", frame("\x02" + field("wrong")), KMI_ERR_REFUSED},
        {"password change from a wrong one", frame("\x03" + field("new") + field("wrong")),
         KMI_ERR_REFUSED},
        {"engine wait", frame("\x0c\x03" + field("") + std::string(1, '\0')), KMI_OK},
        {"attribute change", cert_edit(name_record(1, 4), 1, "DESCRIPTION"), KMI_ERR_LOCKED},
        {"listing", frame("\x0b" + field("")), KMI_ERR_LOCKED},
        {"listing of one kind with damage", frame("\x0b" + field("") + u32(1) + "\x01"),
         KMI_ERR_LOCKED},
        {"key creation", frame("\x07" + field("pool") + field("d")), KMI_ERR_LOCKED},
        {"addition", frame("\x08" + addition()), KMI_ERR_LOCKED},
        {"batch of additions", frame("\x0f\x01" + addition()), KMI_ERR_LOCKED},
        {"export", frame("\x09" + key), KMI_ERR_LOCKED},
        {"removal", frame("\x0a" + key), KMI_ERR_LOCKED},
        {"look-up", frame("\x0d" + key), KMI_ERR_LOCKED},
        {"chain", frame("\x0e" + key), KMI_ERR_LOCKED},
        {"engine key", frame("\x0c\x01" + key + field("vorn0")), KMI_ERR_LOCKED},
        {"engine listing", frame("\x0c\x02" + field("")), KMI_ERR_LOCKED},
        {"engine listing with verdict time", frame("\x0c\x02" + field("") + "\x01"),
         KMI_ERR_LOCKED},
        {"engine changes", frame("\x0c\x04" + field("")), KMI_ERR_LOCKED},
        {"shared secret (the test seam)", frame("\x64" + key + key), KMI_ERR_LOCKED},
        // Last: it locks again.
        {"lock", frame("\x06"), KMI_OK},
    };
}

TEST_F(KeymgrProtocol, EveryOperationThatNeedsALoginIsRefusedWhileLockedAndNoOtherIs) {
    ASSERT_TRUE(keymgrd().stop());
    setenv("VORN_KEYMGRD_TEST_SEAM", "shared-secret", 1);
    ASSERT_TRUE(keymgrd().start());
    unsetenv("VORN_KEYMGRD_TEST_SEAM");
    ASSERT_NO_FATAL_FAILURE(set_password_and_lock(keymgrd().socket_path()));

    for (const Operation& each : every_operation()) {
        SCOPED_TRACE(each.what);
        std::string reply;
        ASSERT_TRUE(exchange(keymgrd().socket_path(), each.bytes, reply));
        EXPECT_EQ(status_of(reply), each.whileLocked);
        if (each.whileLocked == KMI_ERR_LOCKED) {
            EXPECT_EQ(reply, u32(4) + u32(static_cast<std::uint32_t>(KMI_ERR_LOCKED)))
                << "the refusal is the status alone";
        }
    }
    EXPECT_EQ(vorn::test::probe_keymgr().keys, KMK_STATE_LOCKED) << "nothing unlocked it";

    // Logged in, none of them is refused as locked.
    std::int32_t status = -1;
    ASSERT_TRUE(reply_status(keymgrd().socket_path(), frame("\x02" + field("pw")), status));
    ASSERT_EQ(status, KMI_OK);
    for (const Operation& each : every_operation()) {
        SCOPED_TRACE(each.what);
        std::string reply;
        ASSERT_TRUE(exchange(keymgrd().socket_path(), each.bytes, reply));
        EXPECT_NE(status_of(reply), KMI_ERR_LOCKED);
    }
    EXPECT_EQ(vorn::test::probe_keymgr().keys, KMK_STATE_LOCKED) << "the last one locked it";
}

} // namespace
