// What the key manager serves the packet service, as one generation: an id of this run
// (random, so a restart of the key manager shows as a new one) and a count of the changes
// made since it started: entries added, replaced, edited or removed, a lock or an unlock,
// trust anchors read anew that differ. The packet service waits on it and, when it moved,
// asks for the entries changed since the generation it knows: the names each change
// touched are remembered, a bounded number of them. Called from every connection's thread
// at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "key_store.h"

namespace vorn::keymgr {

class ServedGeneration {
public:
    ServedGeneration();

    // "<run id>-<count>", 16 hex digits and a decimal count.
    std::string current();
    // Counts a change that may alter what is served of any entry (a lock, an unlock, new
    // anchors) and wakes every waiter.
    void bump();
    // Counts a change to the entries named (every entry when all) and wakes every waiter.
    void bump(const std::vector<EntryName>& names, bool all);
    // The generation of now, and the entries changed since known, each once; false when
    // that cannot be told (known is of another run, older than what is remembered, or
    // something changed everything since): then everything may have changed.
    bool changed_since(const std::string& known, std::string& now, std::vector<EntryName>& names);
    // The generation once it differs from known, or after seconds have passed, whichever
    // comes first (at once when it differs already). look is called without any lock held
    // at the start and every second meanwhile, for changes found only by looking (trust
    // anchors rewritten on disk).
    std::string wait_other_than(const std::string& known, int seconds,
                                const std::function<void()>& look);
    // Waiters answer at once from now on: the service is stopping.
    void end_waits();

private:
    std::string current_held() const;

    std::mutex m_mutex;
    std::condition_variable m_moved;
    std::string m_run;
    std::uint64_t m_count = 0;
    // The entries each count changed, for the counts after m_wholeUpTo; a count that
    // changed everything, or more names than are remembered, move m_wholeUpTo past them.
    std::deque<std::pair<std::uint64_t, std::vector<EntryName>>> m_changes;
    std::size_t m_remembered = 0;
    std::uint64_t m_wholeUpTo = 0;
    bool m_ending = false;
};

} // namespace vorn::keymgr
