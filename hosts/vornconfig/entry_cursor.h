// The stored entries a page at a time, as the key manager serves them (pages keyed by
// name, so an entry that exists for the whole listing comes exactly once): for a host that
// shows each page as it arrives and fetches the next only when the person wants it.
#pragma once

#include <string>
#include <vector>

#include "tolvak32.h"
#include "workflows.h"

namespace vornconfig {

class EntryCursor {
public:
    // Every kind, in name order.
    EntryCursor();
    // Each of kinds listed whole, in turn.
    explicit EntryCursor(std::vector<kmi_kind> kinds);

    // The next page (it may be empty); false, with page empty, once the listing has
    // ended or failed.
    bool next(std::vector<kmi_certificate>& page);
    bool ended() const { return m_kind == m_kinds.size() || m_outcome.status != Status::done; }
    // Done while the listing goes well; why it stopped short once it failed.
    const WorkflowResult& outcome() const { return m_outcome; }
    // What the key manager said of damage to its store as a whole (empty: nothing).
    const std::string& damage() const { return m_damage; }

private:
    std::vector<kmi_page_cursor> m_kinds; // one listing of each kind
    std::size_t m_kind = 0;               // the one being listed
    WorkflowResult m_outcome;
    std::string m_damage;
};

} // namespace vornconfig
