// A key manager of a bench item's own: keymgrd started in a scratch directory under /tmp
// (its socket named to the client through VORN_KEYMGR_SOCKET), ready once it says it
// serves and the password "bench" is set; stopped and its directory removed at the end.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tolvak32.h"

namespace bench {

class Keymgrd {
public:
    // program: the keymgrd to run; item: the bench item, in the directory's name.
    Keymgrd(const char* program, const std::string& item) {
        std::string pattern = "/tmp/vorn-bench-" + item + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        m_root = pattern;
        const std::string socket = m_root + "/keymgr.sock";
        const std::string state = m_root + "/state";
        ::setenv("VORN_KEYMGR_SOCKET", socket.c_str(), 1);
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(output[1], STDOUT_FILENO);
            ::execl(program, program, "--socket", socket.c_str(), "--state", state.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output[1]);
        m_output = output[0];
        m_ready = m_pid > 0 && serving() && password_set();
    }
    ~Keymgrd() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) {
            ::close(m_output);
        }
        if (!m_root.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_root, ignored);
        }
    }
    Keymgrd(const Keymgrd&) = delete;
    Keymgrd& operator=(const Keymgrd&) = delete;

    bool ready() const { return m_ready; }
    const std::string& root() const { return m_root; }
    pid_t pid() const { return m_pid; }
    std::string socket() const { return m_root + "/keymgr.sock"; }
    // Clients made from now on talk to this key manager.
    void use() const { ::setenv("VORN_KEYMGR_SOCKET", socket().c_str(), 1); }

private:
    // keymgrd says "keymgrd: serving ..." once its socket listens.
    bool serving() const {
        std::string said;
        pollfd watched{m_output, POLLIN, 0};
        while (said.find('\n') == std::string::npos && ::poll(&watched, 1, 10000) == 1) {
            char chunk[256];
            const ssize_t got = ::read(m_output, chunk, sizeof chunk);
            if (got <= 0) {
                return false;
            }
            said.append(chunk, static_cast<std::size_t>(got));
        }
        return said.rfind("keymgrd: serving ", 0) == 0;
    }
    static bool password_set() {
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli client(20, os);
        return client.passwordSet(0, "bench", "") == KMI_OK;
    }

    std::string m_root;
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_ready = false;
};

// The key manager of an item run with one argument, the keymgrd to run ("bench_ITEM
// KEYMGRD"): started and ready, or null once standard error says why, with the exit status
// in failed (2 for a bad command line, 1 when keymgrd did not start).
inline std::unique_ptr<Keymgrd> item_keymgrd(int argc, char** argv, const std::string& item,
                                             int& failed) {
    const std::string program = "bench_" + item;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s KEYMGRD\n", program.c_str());
        failed = 2;
        return nullptr;
    }
    auto service = std::make_unique<Keymgrd>(argv[1], item);
    if (!service->ready()) {
        std::fprintf(stderr, "%s: keymgrd did not start\n", program.c_str());
        failed = 1;
        return nullptr;
    }
    return service;
}

} // namespace bench
