// The packet service never holds the host's private key: a real vornd, its engine
// (wireguard-go) given the key by the key manager, in a network namespace of the test's own.
// After it has read the engine's state for its status several times, a core of vornd (every
// mapping in it, taken with gdb) holds the peer's public key it read from the same answers,
// and nothing of the engine's private key: not its 32 bytes, nor their hex, nor their
// base64. Skips where root, /dev/net/tun, wireguard-go, wg, ip or gdb are missing.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "dialog_script.h"
#include "keymgrd_fixture.h"
#include "process_core.h"
#include "program.h"
#include "scratch_root.h"
#include "vorn/packet_status.h"
#include "wait_until.h"

namespace {

using vorn::test::ChildProcess;
using vorn::test::ChildSetup;
using vorn::test::Keymgrd;
using vorn::test::ProgramRun;
using vorn::test::run_program;
using vorn::test::wait_until;

constexpr int kEngineWaitMs = 20000;
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string tool(const std::string& program) {
    std::string path = run_program({"/bin/sh", "-c", "command -v " + program}).output;
    while (!path.empty() && path.back() == '\n') {
        path.pop_back();
    }
    return path;
}

std::string base64_decoded(const std::string& text) {
    std::string bytes;
    unsigned bits = 0;
    int held = 0;
    for (char c : text) {
        const char* at = std::strchr(kBase64, c);
        if (c == '\0' || at == nullptr) {
            continue; // '=', the line's end
        }
        bits = (bits << 6) | static_cast<unsigned>(at - kBase64);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xff);
        }
    }
    return bytes;
}

std::string base64_encoded(const std::string& bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        unsigned group = 0;
        const std::size_t have = std::min<std::size_t>(3, bytes.size() - at);
        for (std::size_t i = 0; i < 3; ++i) {
            group = (group << 8) | (i < have ? static_cast<unsigned char>(bytes[at + i]) : 0U);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            text += i <= have ? kBase64[(group >> (18 - 6 * i)) & 0x3f] : '=';
        }
    }
    return text;
}

std::string hex_of(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

// An X25519 public value as a PEM file holds it (its SubjectPublicKeyInfo).
std::string x25519_pem(const std::string& publicBytes) {
    const std::string info =
        std::string("\x30\x2a\x30\x05\x06\x03\x2b\x65\x6e\x03\x21\x00", 12) + publicBytes;
    return "-----BEGIN PUBLIC KEY-----\n" + base64_encoded(info) + "\n-----END PUBLIC KEY-----\n";
}

// The soft and hard limits of a process's core file size, as "SOFT HARD".
std::string core_file_limits(pid_t pid) {
    std::istringstream limits(read_file("/proc/" + std::to_string(pid) + "/limits"));
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind("Max core file size", 0) == 0) {
            std::istringstream values(line.substr(std::strlen("Max core file size")));
            std::string soft;
            std::string hard;
            values >> soft >> hard;
            return soft + " " + hard;
        }
    }
    return {};
}

std::string missing_here() {
    if (::geteuid() != 0) {
        return "not root: network namespaces and TUN devices need CAP_NET_ADMIN";
    }
    if (::access("/dev/net/tun", R_OK | W_OK) != 0) {
        return "no /dev/net/tun here";
    }
    for (const char* program : {"ip", "wireguard-go", "wg"}) {
        if (tool(program).empty()) {
            return std::string(program) + " is not installed (tools/install-deps.sh installs it)";
        }
    }
    return vorn::test::why_no_core();
}

class EngineKeyCore : public vorn::test::ScratchRootTest {
protected:
    void SetUp() override {
        ScratchRootTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (std::string why = missing_here(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        // Unique on this machine: the engines' control sockets are shared by every namespace.
        const std::string tag = std::to_string(::getpid() % 100000);
        m_ns = "vorn-k" + tag;
        m_interface = "vk" + tag;
        if (run_program({tool("ip"), "netns", "add", m_ns}).status != 0) {
            GTEST_SKIP() << "network namespaces cannot be made here (ip netns add failed)";
        }
        m_madeNs = true;
        ASSERT_EQ(run_program({tool("ip"), "-n", m_ns, "link", "set", "lo", "up"}).status, 0);
        m_keymgrd = std::make_unique<Keymgrd>(root() + "/k.sock", root() + "/k");
        ASSERT_TRUE(m_keymgrd->start());
        ::setenv("VORN_KEYMGR_SOCKET", m_keymgrd->socket_path().c_str(), 1);
    }

    void TearDown() override {
        m_vornd.stop(SIGTERM, 5000);
        m_keymgrd.reset();
        if (m_madeNs) {
            run_program({tool("ip"), "netns", "del", m_ns});
        }
        ScratchRootTest::TearDown();
    }

    ProgramRun vornconfig(const std::vector<std::string>& arguments, const std::string& script) {
        vorn::test::DialogScript(root()).set(script);
        std::vector<std::string> argv{VORNCONFIG};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_program(argv, root() + "/vornconfig.err");
    }

    std::string status_file() const { return root() + "/vornd.status"; }

    // The status file's time of change, to the nanosecond.
    long long status_written() const {
        struct stat file {};
        if (::stat(status_file().c_str(), &file) != 0) {
            return 0;
        }
        return static_cast<long long>(file.st_mtim.tv_sec) * 1000000000LL + file.st_mtim.tv_nsec;
    }

    std::string m_ns;
    std::string m_interface;
    bool m_madeNs = false;
    std::unique_ptr<Keymgrd> m_keymgrd;
    ChildProcess m_vornd;
};

TEST_F(EngineKeyCore, ACoreOfVorndHoldsThePeersItReadButNothingOfTheHostKey) {
    // A password and a host key; a peer's public value (one wg makes) under an address.
    ASSERT_EQ(vornconfig({"passwd"}, "type 1012 \"pw\"\ntype 1013 \"pw\"\nkey Enter\n").status, 0)
        << read_file(root() + "/vornconfig.err");
    ASSERT_EQ(vornconfig({"genkey"}, "type 1028 \"host\"\nmouse-random 257\nclick 1\n").status, 0)
        << read_file(root() + "/vornconfig.err");
    const std::string peerPrivate = run_program({tool("wg"), "genkey"}).output;
    const ProgramRun peerPublic =
        run_program({"/bin/sh", "-c", "printf '%s' \"$0\" | wg pubkey", peerPrivate});
    const std::string peerBytes = base64_decoded(peerPublic.output);
    ASSERT_EQ(peerBytes.size(), 32U) << peerPublic.output;
    std::filesystem::create_directories(root() + "/drive_c/KEYS");
    std::ofstream(root() + "/drive_c/KEYS/peer.pub") << x25519_pem(peerBytes);
    ASSERT_EQ(vornconfig({"addkey", "--kind", "1", "--address", "10.88.0.2"},
                         "file \"C:\\\\KEYS\\\\peer.pub\"\ntype 1018 \"peer\"\nclick 1\n")
                  .status,
              0)
        << read_file(root() + "/vornconfig.err");

    ChildSetup setup;
    setup.argv = {tool("ip"),        "netns",     "exec",       m_ns, VORND,
                  "--interface",     m_interface, "--poll",     "1",  "--state",
                  root() + "/vornd", "--status",  status_file()};
    setup.environment["VORN_KEYMGR_SOCKET"] = m_keymgrd->socket_path();
    setup.errors = root() + "/vornd.log";
    ASSERT_TRUE(m_vornd.start(setup));

    // The engine holds the host key and the peer.
    ASSERT_TRUE(wait_until(
        [&] {
            return run_program({tool("wg"), "show", m_interface, "peers"}, "/dev/null")
                       .output.find(peerPublic.output.substr(0, 43)) != std::string::npos;
        },
        "the engine set up with the peer", kEngineWaitMs))
        << read_file(root() + "/vornd.log");
    const ProgramRun shown = run_program({tool("wg"), "show", m_interface, "private-key"});
    const std::string key = base64_decoded(shown.output);
    ASSERT_EQ(key.size(), 32U) << shown.output;
    ASSERT_NE(key, std::string(32, '\0'));

    // Two status writes since: each read the engine's state, key line and all.
    for (int write = 0; write < 2; ++write) {
        const long long before = status_written();
        ASSERT_TRUE(
            wait_until([&] { return status_written() != before; }, "a status write", kEngineWaitMs))
            << read_file(root() + "/vornd.log");
    }
    const vorn::packet::PacketStatus status = vorn::packet::read_packet_status(status_file());
    EXPECT_TRUE(status.engineRunning) << status.engineProblem;
    EXPECT_FALSE(status.hostKey.empty());

    // No core file, ever; and the one gdb takes as root holds what vornd keeps, not the key.
    EXPECT_EQ(core_file_limits(m_vornd.pid()), "0 0");
    const vorn::test::ProcessCore core =
        vorn::test::take_core(m_vornd.pid(), root(), "vornd", vorn::test::CoreHolds::every_mapping);
    ASSERT_FALSE(core.bytes.empty()) << core.why;
    EXPECT_NE(core.bytes.find(hex_of(peerBytes)), std::string::npos)
        << "the core lacks the peer's public key, read from the same answers";
    EXPECT_EQ(core.bytes.find(key), std::string::npos) << "the key's bytes are in vornd's core";
    // A copy freed and partly overwritten leaves pieces: every 16 digits of it are searched.
    const std::string keyHex = hex_of(key);
    for (std::size_t at = 0; at < keyHex.size(); at += 16) {
        EXPECT_EQ(core.bytes.find(keyHex.substr(at, 16)), std::string::npos)
            << "digits " << at << ".. of the key's hex are in vornd's core";
    }
    EXPECT_EQ(core.bytes.find(base64_encoded(key).substr(0, 43)), std::string::npos)
        << "the key's base64 is in vornd's core";
}

} // namespace
