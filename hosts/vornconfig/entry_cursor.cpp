/*
 * Walks the key manager's entries one page at a time, with one kmi_page_cursor per kind listed.
 * next asks the current kind's cursor for a page, moves to the following kind once that cursor
 * ends, and on the first refusal records a failed outcome that ends the walk.
 */
#include "entry_cursor.h"

#include "key_manager_session.h"

namespace vornconfig {

EntryCursor::EntryCursor() : m_kinds{kmi_page_cursor()} {
    m_outcome.status = Status::done;
}

EntryCursor::EntryCursor(std::vector<kmi_kind> kinds) : m_kinds(kinds.begin(), kinds.end()) {
    m_outcome.status = Status::done;
}

bool EntryCursor::next(std::vector<kmi_certificate>& page) {
    page.clear();
    if (ended()) {
        return false;
    }
    kmi_page_cursor& cursor = m_kinds[m_kind];
    // A refusal marks the outcome failed and keeps one line explaining it. ended() then turns
    // true, so later calls return false.
    if (const kmi_err listed = cursor.next(*KeyManagerSession(), page); listed != KMI_OK) {
        m_outcome.status = Status::failed;
        m_outcome.lines = {key_manager_refusal(listed, "")};
        return false;
    }
    if (!cursor.damage().empty()) {
        m_damage = cursor.damage();
    }
    // A page that ends its kind still counts, so the caller gets true, and the next call moves on
    // to the following kind.
    if (cursor.ended()) {
        ++m_kind;
    }
    return true;
}

} // namespace vornconfig
