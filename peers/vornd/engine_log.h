// The engine's own output, passed into vornd's log a line at a time behind a prefix, so
// that the log says who spoke. The box of line-drawing characters wireguard-go prints at
// every start (a note that the kernel could do its work) is left out: it is no news.
#pragma once

#include <array>
#include <string>
#include <thread>

#include "secure/descriptor.h"

namespace vorn::packet {

// The line as vornd logs it ("" for one left out), without its '\n'.
std::string engine_log_line(const std::string& prefix, const std::string& line);

class EngineLog {
public:
    // The pipe the engine is to write to; valid() says whether it could be made.
    EngineLog();
    // Waits for the engine's last line: only once the engine has ended.
    ~EngineLog();
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    bool valid() const { return m_read.get() >= 0; }
    // For the child's standard output and error.
    int write_end() const { return m_write.get(); }
    // Once the engine has started: this process's copy of the write end is closed, and
    // every line the engine writes goes to standard error with prefix before it.
    void forward(const std::string& prefix);

private:
    explicit EngineLog(std::array<int, 2> ends);
    static std::array<int, 2> make_pipe();

    vorn::secure::Descriptor m_read;
    vorn::secure::Descriptor m_write;
    std::thread m_thread;
};

} // namespace vorn::packet
