/*
 * Keeps the served generation, a random run id and a change count, under one mutex. bump raises
 * the count, records the names each change touched (or drops every record when everything changed)
 * and wakes the condition variable. changed_since answers from those records, wait_other_than
 * sleeps on the condition variable between calls to its look callback, and end_waits releases
 * every waiter for good.
 */
#include "served_generation.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>

#include <sodium.h>

#include "keymgr_wire.h"

namespace vorn::keymgr {

namespace {

// Names of changed entries kept for the packet service's questions; beyond them it lists
// everything anew.
constexpr std::size_t kRemembered = 4096;

} // namespace

// 8 random bytes become 16 lowercase hex digits, high nibble first; a new id for each process
// means a generation from a previous run never matches.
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
    bump({}, true);
}

// Records are dropped oldest first once more than 4096 names are held. After a change naming 4000
// entries and then one naming 200, the first is dropped and m_wholeUpTo takes its count; a single
// change of 5000 names is dropped at once.
void ServedGeneration::bump(const std::vector<EntryName>& names, bool all) {
    std::lock_guard lock(m_mutex);
    ++m_count;
    if (all) {
        m_changes.clear();
        m_remembered = 0;
        m_wholeUpTo = m_count;
    } else {
        m_changes.emplace_back(m_count, names);
        m_remembered += names.size();
        while (m_remembered > kRemembered && !m_changes.empty()) {
            m_wholeUpTo = m_changes.front().first;
            m_remembered -= m_changes.front().second.size();
            m_changes.pop_front();
        }
    }
    m_moved.notify_all();
}

bool ServedGeneration::changed_since(const std::string& known, std::string& now,
                                     std::vector<EntryName>& names) {
    std::lock_guard lock(m_mutex);
    now = current_held();
    names.clear();
    const std::string prefix = m_run + "-";
    // A generation of another run, or text that is not one, cannot be answered from the records.
    if (known.rfind(prefix, 0) != 0) {
        return false;
    }
    std::uint64_t since = 0;
    const char* end = known.data() + known.size();
    const auto [stop, error] = std::from_chars(known.data() + prefix.size(), end, since);
    // from_chars rejects a missing number or trailing text; a count above m_count was never
    // served, and one below m_wholeUpTo lies before records that were dropped.
    if (error != std::errc() || stop != end || since > m_count || since < m_wholeUpTo) {
        return false;
    }
    // Each name is reported once, in the order of its first change after since.
    std::set<std::pair<std::uint8_t, std::string>> seen;
    for (const auto& [count, changed] : m_changes) {
        if (count <= since) {
            continue;
        }
        for (const EntryName& name : changed) {
            if (seen.emplace(name.nsid, name.node).second) {
                names.push_back(name);
            }
        }
    }
    return true;
}

std::string ServedGeneration::wait_other_than(const std::string& known, int seconds,
                                              const std::function<void()>& look) {
    const std::int64_t deadline = now_ms() + static_cast<std::int64_t>(seconds) * 1000;
    for (;;) {
        look();
        // The lock is taken only after look, since look may itself bump, which takes the same
        // mutex.
        std::unique_lock lock(m_mutex);
        const std::int64_t left = deadline - now_ms();
        if (current_held() != known || left <= 0 || m_ending) {
            return current_held();
        }
        const std::uint64_t seen = m_count;
        // Waits at most one second, so look runs about once a second; comparing m_count rather
        // than the generation string keeps the predicate cheap.
        m_moved.wait_for(lock, std::chrono::milliseconds(std::min<std::int64_t>(left, 1000)),
                         [&] { return m_count != seen || m_ending; });
    }
}

void ServedGeneration::end_waits() {
    std::lock_guard lock(m_mutex);
    // m_ending is never cleared, so any later wait returns at once.
    m_ending = true;
    m_moved.notify_all();
}

} // namespace vorn::keymgr
