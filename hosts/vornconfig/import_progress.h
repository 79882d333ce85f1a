// What an import tells as it goes: on a terminal a line kept up to date with the count,
// the rate and the time left; the closing summary line wherever it goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

namespace vornconfig {

class ImportProgress {
public:
    ImportProgress(std::FILE* stream, std::size_t total);

    // One more piece done; redraws the line on a terminal, a few times a second at most.
    void advance();
    // Takes the progress line away, so that other lines can follow.
    void clear();
    // "imported N of M (K not) in T s".
    void finish(std::size_t stored, std::size_t total);

private:
    std::string line(std::size_t done, double seconds) const;

    std::FILE* m_stream;
    bool m_terminal;
    std::size_t m_total;
    std::size_t m_done = 0;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_drawn;
    std::mutex m_mutex;
};

} // namespace vornconfig
