/*
 * Runs a helper program for a test with fork and execve, and tracks it until it is reaped. The
 * child gets the test's environment merged with the setup's changes, /dev/null as standard input,
 * and optional output files. ChildProcess keeps the process id, -1 when there is none, and the
 * last status; reaped() alone clears the id and records the status, and running, wait, stop and
 * kill_now all go through it. The write end of AnnouncePipe's close-on-exec pipe reaches the child
 * through setup.keep, and the test reads its first line.
 */
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "program.h"

namespace vorn::test {
namespace {

// The environment the child gets: the test's own with the setup's changes.
std::vector<std::string> environment_of(const ChildSetup& setup) {
    // The map sorts names and keeps one value per name, and entries without '=' are dropped. An
    // empty setup value erases, so {"HOME", ""} removes HOME while {"LANG", "C"} replaces it.
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) {
            merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : setup.environment) {
        if (value.empty()) {
            merged.erase(name);
        } else {
            merged[name] = value;
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : merged) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The pointers point into the strings' own buffers, so words must outlive them unchanged. The
// trailing null ends the list, as execve needs.
std::vector<char*> pointers(std::vector<std::string>& words) {
    std::vector<char*> found;
    for (std::string& word : words) {
        found.push_back(word.data());
    }
    found.push_back(nullptr);
    return found;
}

// In the child, between fork and exec: only async-signal-safe calls, and no return.
[[noreturn]] void become(const ChildSetup& setup, char* const* argv, char* const* envp) {
    const auto redirect = [](const std::string& path, int flags, int target) {
        if (path.empty()) {
            return true;
        }
        const int descriptor = ::open(path.c_str(), flags, 0600);
        return descriptor >= 0 && ::dup2(descriptor, target) == target;
    };
    // Opening one path twice with O_TRUNC would give two descriptors with separate offsets that
    // overwrite each other, so dup2 makes standard error share standard output's descriptor.
    const bool together = !setup.errors.empty() && setup.errors == setup.output;
    // Any redirect or exec failure ends the child with 127, which wait then reports as its status.
    if (!redirect("/dev/null", O_RDONLY, STDIN_FILENO) ||
        !redirect(setup.output, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO) ||
        (together ? ::dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO
                  : !redirect(setup.errors, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO))) {
        ::_exit(127);
    }
    // The announce pipe is made close-on-exec, and clearing the flag here lets the kept end
    // survive execve.
    if (setup.keep >= 0) {
        ::fcntl(setup.keep, F_SETFD, 0);
    }
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

} // namespace

bool ChildProcess::start(const ChildSetup& setup) {
    kill_now();
    m_status.reset();
    if (setup.argv.empty()) {
        return false;
    }
    // The copies and pointer lists are made before fork, since the child may not allocate between
    // fork and exec.
    std::vector<std::string> argv = setup.argv;
    std::vector<std::string> environment = environment_of(setup);
    const std::vector<char*> argvPointers = pointers(argv);
    const std::vector<char*> envPointers = pointers(environment);
    std::fflush(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        become(setup, argvPointers.data(), envPointers.data());
    }
    return m_pid > 0;
}

bool ChildProcess::reaped(int options) {
    if (m_pid <= 0) {
        return true;
    }
    int status = 0;
    pid_t got = 0;
    // EINTR retries the call. With WNOHANG, a result of 0 means the child still runs, and that or
    // any other error leaves the id in place.
    while ((got = ::waitpid(m_pid, &status, options)) < 0 && errno == EINTR) {
    }
    if (got != m_pid) {
        return false;
    }
    m_pid = -1;
    // A death by signal has no exit code, so it is kept as -1.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool ChildProcess::running() {
    return !reaped(WNOHANG);
}

std::optional<int> ChildProcess::wait(int milliseconds) {
    // Polls every 5 ms. For example, wait(100) started at 1000 gives a deadline of 1100 and
    // returns nothing at the first check after it.
    const long long deadline = now_ms() + milliseconds;
    while (!reaped(WNOHANG)) {
        if (now_ms() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return m_status;
}

std::optional<int> ChildProcess::stop(int signal, int milliseconds) {
    if (m_pid > 0) {
        ::kill(m_pid, signal);
    }
    if (std::optional<int> status = wait(milliseconds)) {
        return status;
    }
    kill_now();
    return std::nullopt;
}

void ChildProcess::kill_now() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // SIGKILL cannot be caught, so this blocking reap returns once the process has died.
        reaped(0);
    }
}

AnnouncePipe::AnnouncePipe() {
    if (::pipe2(m_ends, O_CLOEXEC) != 0) {
        // With both ends at -1, the child keeps nothing and first_line returns empty at once.
        m_ends[0] = m_ends[1] = -1;
    }
}

AnnouncePipe::~AnnouncePipe() {
    for (int end : m_ends) {
        if (end >= 0) {
            ::close(end);
        }
    }
}

std::string AnnouncePipe::first_line(int milliseconds) {
    if (m_ends[0] < 0) {
        return {};
    }
    // The child has its own copy: this one closed, the end of its output shows.
    ::close(m_ends[1]);
    m_ends[1] = -1;
    std::string text;
    read_until(m_ends[0], text, now_ms() + milliseconds,
               [](const std::string& got) { return got.find('\n') != std::string::npos; });
    // Only the text up to the first newline counts, and the result is empty when no newline
    // arrived before the deadline.
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

} // namespace vorn::test
