/*
 * Carries the engine's output into this process's standard error. The constructor makes a
 * close-on-exec pipe and the child is given the write end. forward then drops this side's write
 * copy and starts a thread that reads to end of file, splitting on '\n' and filtering each line
 * through engine_log_line.
 */
#include "engine_log.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace vorn::packet {

namespace {

// U+2500 to U+257F, the box-drawing characters, all begin with these two bytes in UTF-8.
bool drawing_line(const std::string& line) {
    return line.rfind("\xE2\x94", 0) == 0 || line.rfind("\xE2\x95", 0) == 0;
}

void pass_lines(int fd, const std::string& prefix) {
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        pending.append(chunk, static_cast<std::size_t>(got));
        // A read may hold several lines or part of one. The unfinished tail stays in pending for
        // the next read and is flushed after end of file.
        for (std::size_t end = pending.find('\n'); end != std::string::npos;
             end = pending.find('\n')) {
            const std::string line = engine_log_line(prefix, pending.substr(0, end));
            pending.erase(0, end + 1);
            if (!line.empty()) {
                std::fprintf(stderr, "%s\n", line.c_str());
            }
        }
    }
    const std::string last = engine_log_line(prefix, pending);
    if (!last.empty()) {
        std::fprintf(stderr, "%s\n", last.c_str());
    }
}

} // namespace

std::string engine_log_line(const std::string& prefix, const std::string& line) {
    // Empty lines and lines of only spaces, tabs or '\r' are dropped, as are box-drawing lines.
    if (line.find_first_not_of(" \t\r") == std::string::npos || drawing_line(line)) {
        return "";
    }
    return prefix + line;
}

EngineLog::EngineLog() : EngineLog(make_pipe()) {}

EngineLog::EngineLog(std::array<int, 2> ends) : m_read(ends[0]), m_write(ends[1]) {}

std::array<int, 2> EngineLog::make_pipe() {
    std::array<int, 2> ends{-1, -1};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        ends = {-1, -1};
    }
    return ends;
}

EngineLog::~EngineLog() {
    m_write.close();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void EngineLog::forward(const std::string& prefix) {
    m_write.close();
    if (valid()) {
        m_thread = std::thread(pass_lines, m_read.get(), prefix);
    }
}

} // namespace vorn::packet
