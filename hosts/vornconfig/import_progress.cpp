/*
 * Reports an import's progress on a stream. On a terminal, advance() redraws one line in place at
 * most every kRedraw, showing the count, rate and time left. clear() removes that line, and
 * finish() prints the closing summary whether or not the stream is a terminal. A mutex guards the
 * count, since advance() is called from the storing threads.
 */
#include "import_progress.h"

#include <cmath>

#include <unistd.h>

#include "commands.h"

namespace vornconfig {

namespace {

constexpr std::chrono::milliseconds kRedraw{100};

double seconds_between(std::chrono::steady_clock::time_point from,
                       std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

ImportProgress::ImportProgress(std::FILE* stream, std::size_t total)
    : m_stream(stream), m_terminal(::isatty(::fileno(stream)) == 1), m_total(total),
      m_start(std::chrono::steady_clock::now()), m_drawn(m_start - kRedraw) {}

std::string ImportProgress::line(std::size_t done, double seconds) const {
    // With no time elapsed the rate is 0, and the time left is then left out rather than divided
    // by zero.
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string text = "vornconfig: importing " + std::to_string(done) + " of " +
                       std::to_string(m_total) + ", " + std::to_string(static_cast<long>(rate)) +
                       "/s";
    if (rate > 0) {
        // For example, 300 done in 2 s is 150/s; with 1000 in all, 700 / 150 rounds to 5 s left.
        const long left = std::lround(static_cast<double>(m_total - done) / rate);
        text += ", " + std::to_string(left) + " s left";
    }
    return text;
}

void ImportProgress::advance() {
    std::lock_guard lock(m_mutex);
    ++m_done;
    const auto now = std::chrono::steady_clock::now();
    // Off a terminal the piece is only counted and nothing is drawn.
    if (!m_terminal || now - m_drawn < kRedraw) {
        return;
    }
    m_drawn = now;
    // Back to the start of the line, the new text, and the rest of the old one cleared.
    put_text(m_stream, "\r" + line(m_done, seconds_between(m_start, now)) + "\x1b[K");
    std::fflush(m_stream);
}

void ImportProgress::clear() {
    std::lock_guard lock(m_mutex);
    if (m_terminal) {
        put_text(m_stream, "\r\x1b[K");
        std::fflush(m_stream);
    }
}

void ImportProgress::finish(std::size_t stored, std::size_t total) {
    std::lock_guard lock(m_mutex);
    const double seconds = seconds_between(m_start, std::chrono::steady_clock::now());
    char taken[32];
    // The elapsed time is given to one decimal place.
    std::snprintf(taken, sizeof taken, "%.1f", seconds);
    put_text(m_stream, std::string("vornconfig: imported ") + std::to_string(stored) + " of " +
                           std::to_string(total) + " (" + std::to_string(total - stored) +
                           " not) in " + taken + " s\n");
}

} // namespace vornconfig
