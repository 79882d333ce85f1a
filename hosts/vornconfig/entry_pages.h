// Every stored entry, read a page at a time on a thread of its own, so that a window can
// show each page as it arrives and stay responsive while the rest is read. The reader
// keeps at most about kHeld entries that were not taken yet and waits for the host to take
// them: a listing of 100,000 certificates never sits whole in memory beside the rows that
// show it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tolvak32.h"
#include "workflows.h"

namespace vornconfig {

class EntryPages {
public:
    // Entries not yet taken beyond which no further page is asked for.
    static constexpr std::size_t kHeld = 1024;

    // Starts reading at once.
    EntryPages();
    // Stops after the page being read, and waits for that.
    ~EntryPages();
    EntryPages(const EntryPages&) = delete;
    EntryPages& operator=(const EntryPages&) = delete;

    // The entries that arrived since the last call, in name order.
    std::vector<kmi_certificate> take();
    // Whether the listing has ended, with everything taken or not.
    bool finished() const { return m_finished; }
    // How it ended: done, or failed with the key manager's reason. Only once finished.
    WorkflowResult result() const;
    // What the key manager said of damage to its store as a whole; only once finished.
    std::string damage() const;

private:
    void read_all();

    std::mutex m_mutex;
    std::condition_variable m_taken; // the host took what arrived, or stops the reading
    std::vector<kmi_certificate> m_arrived;
    WorkflowResult m_result;
    std::string m_damage;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::thread m_reader; // last: it starts once the rest is there
};

} // namespace vornconfig
