// Starts and stops the real keymgrd for tests that need a key manager, and talks to it
// as the dialogs do.
//
// Link the test with the CMake target keymgrd_fixture (it carries the path of the built
// keymgrd) and derive from KeymgrdTest, or use a Keymgrd directly:
//
//   class LoginTest : public vorn::test::KeymgrdTest {};
//   TEST_F(LoginTest, ...) { ... keymgrd().stop(); ... }
//
// KeymgrdTest is a ScratchRootTest with a keymgrd serving socket_path() (<root>/run/
// keymgr.sock) with its state in <root>/keymgr.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "program.h"
#include "scratch_root.h"
#include "tolvak32.h"

#ifndef VORN_KEYMGRD_PATH
#error "link the test with the keymgrd_fixture target"
#endif

namespace vorn::test {

// The service number a test's key manager client passes, as the dialogs do; tolvak32
// does not read it (there is one key manager).
constexpr int kKeymgrService = 20;

// A key manager client for a few operations, built as the dialogs build one.
class KeymgrSession {
public:
    KeymgrSession() = default;
    KeymgrSession(const KeymgrSession&) = delete;
    KeymgrSession& operator=(const KeymgrSession&) = delete;

    keymgr_cli* operator->() { return &m_client; }

private:
    kmi_osT_ m_os{{-1, 0, 0}};
    keymgr_cli m_client{kKeymgrService, m_os};
};

struct KeymgrProbe {
    kmi_err error;
    kmi_state state;
    kmk_state keys;
};

// One probe; state and keys start as values no key manager reports, so a probe that
// does not write them shows.
inline KeymgrProbe probe_keymgr() {
    KeymgrProbe probe{KMI_OK, static_cast<kmi_state>(-99), static_cast<kmk_state>(-99)};
    KeymgrSession session;
    probe.error = session->probe(probe.state, probe.keys);
    return probe;
}

// One keymgrd process on a socket and a state directory.
class Keymgrd {
public:
    // extra: more options for keymgrd (--connections N); errorFile: where its standard
    // error (its log) goes, else the test's.
    Keymgrd(std::string socketPath, std::string stateDir, std::vector<std::string> extra = {},
            std::string errorFile = {})
        : m_socket(std::move(socketPath)), m_state(std::move(stateDir)), m_extra(std::move(extra)),
          m_errorFile(std::move(errorFile)) {}
    ~Keymgrd() { stop(); }
    Keymgrd(const Keymgrd&) = delete;
    Keymgrd& operator=(const Keymgrd&) = delete;

    // Starts it and waits until it serves; false (with its exit status in
    // last_status()) when it stopped instead.
    bool start() {
        if (m_pid > 0) {
            return true;
        }
        std::vector<std::string> arguments = {VORN_KEYMGRD_PATH, "--socket", m_socket, "--state",
                                              m_state};
        arguments.insert(arguments.end(), m_extra.begin(), m_extra.end());
        m_pid = spawn(arguments, m_output, m_errorFile);
        if (m_pid < 0) {
            return false;
        }
        // keymgrd announces itself once its socket listens; end of output means it gave up.
        std::string text;
        ReadEnd end =
            read_until(m_output, text, now_ms() + kProgramWaitMs,
                       [](const std::string& t) { return t.find('\n') != std::string::npos; });
        if (end != ReadEnd::stopped || text.rfind("keymgrd: serving ", 0) != 0 || !accepts()) {
            stop();
            return false;
        }
        return true;
    }

    // SIGTERM and wait (bounded); true when it ended cleanly. Does nothing when stopped.
    bool stop() {
        if (m_pid <= 0) {
            return m_lastStatus == 0;
        }
        kill(m_pid, SIGTERM);
        std::string rest;
        m_lastStatus = reap(m_pid, m_output, rest, now_ms() + kProgramWaitMs);
        m_pid = -1;
        m_output = -1;
        return m_lastStatus == 0;
    }

    // SIGKILL, as a crash would end it, and reap it.
    void kill_hard() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            std::string rest;
            m_lastStatus = reap(m_pid, m_output, rest, now_ms() + kProgramWaitMs);
            m_pid = -1;
            m_output = -1;
        }
    }

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    int last_status() const { return m_lastStatus; }
    const std::string& socket_path() const { return m_socket; }
    const std::string& state_dir() const { return m_state; }

    // keymgrd --state DIR --show
    ProgramRun show() const {
        return run_program({VORN_KEYMGRD_PATH, "--state", m_state, "--show"});
    }

    bool accepts() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_socket.size() >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path, m_socket.c_str(), m_socket.size() + 1);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool connected = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address),
                                            sizeof address) == 0;
        if (fd >= 0) {
            close(fd);
        }
        return connected;
    }

private:
    std::string m_socket;
    std::string m_state;
    std::vector<std::string> m_extra;
    std::string m_errorFile;
    pid_t m_pid = -1;
    int m_output = -1;
    int m_lastStatus = -1;
};

// A scratch root with a keymgrd serving socket_path(), its state in <root>/keymgr.
class KeymgrdTest : public ScratchRootTest {
protected:
    void SetUp() override {
        ScratchRootTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        m_keymgrd = std::make_unique<Keymgrd>(socket_path(), root() + "/keymgr");
        ASSERT_TRUE(m_keymgrd->start()) << "keymgrd did not start";
    }

    void TearDown() override {
        m_keymgrd.reset();
        ScratchRootTest::TearDown();
    }

    Keymgrd& keymgrd() { return *m_keymgrd; }

private:
    std::unique_ptr<Keymgrd> m_keymgrd;
};

// Whether two entry names are the same name.
inline bool same_name(const vorn_name_t& a, const vorn_name_t& b) {
    return a.nsid == b.nsid && a.node.length == b.node.length &&
           std::memcmp(a.node.bytes, b.node.bytes, a.node.length) == 0;
}

// An entry's attribute, or "(missing NAME)" so that a comparison says which was absent.
inline std::string attribute(const kmi_certificate& entry, const std::string& name) {
    for (const auto& [key, value] : entry.attributes) {
        if (key == name) {
            return value;
        }
    }
    return "(missing " + name + ")";
}

} // namespace vorn::test
