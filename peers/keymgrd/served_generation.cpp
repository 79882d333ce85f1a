#include "served_generation.h"

#include <algorithm>
#include <chrono>

#include <sodium.h>

#include "keymgr_wire.h"

namespace vorn::keymgr {

ServedGeneration::ServedGeneration() {
    unsigned char id[8];
    randombytes_buf(id, sizeof id);
    static const char digits[] = "0123456789abcdef";
    for (unsigned char byte : id) {
        m_run += digits[byte >> 4];
        m_run += digits[byte & 0xf];
    }
}

std::string ServedGeneration::current_held() const {
    return m_run + "-" + std::to_string(m_count);
}

std::string ServedGeneration::current() {
    std::lock_guard lock(m_mutex);
    return current_held();
}

void ServedGeneration::bump() {
    std::lock_guard lock(m_mutex);
    ++m_count;
    m_moved.notify_all();
}

std::string ServedGeneration::wait_other_than(const std::string& known, int seconds,
                                              const std::function<void()>& look) {
    const std::int64_t deadline = now_ms() + static_cast<std::int64_t>(seconds) * 1000;
    for (;;) {
        look();
        std::unique_lock lock(m_mutex);
        const std::int64_t left = deadline - now_ms();
        if (current_held() != known || left <= 0 || m_ending) {
            return current_held();
        }
        const std::uint64_t seen = m_count;
        m_moved.wait_for(lock, std::chrono::milliseconds(std::min<std::int64_t>(left, 1000)),
                         [&] { return m_count != seen || m_ending; });
    }
}

void ServedGeneration::end_waits() {
    std::lock_guard lock(m_mutex);
    m_ending = true;
    m_moved.notify_all();
}

} // namespace vorn::keymgr
