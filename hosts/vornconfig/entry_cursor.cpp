#include "entry_cursor.h"

namespace vornconfig {

EntryCursor::EntryCursor() : m_kinds{-1} {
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
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    vorn_name_t next{};
    bool more = false;
    std::string damage;
    const kmi_err listed =
        client.certPage(m_started ? &m_after : nullptr, page, next, more, m_kinds[m_kind], &damage);
    if (listed != KMI_OK) {
        page.clear();
        m_outcome.status = Status::failed;
        m_outcome.lines = {key_manager_refusal(listed, "")};
        return false;
    }
    if (!damage.empty()) {
        m_damage = damage;
    }
    m_after = next;
    m_started = more;
    if (!more) {
        ++m_kind;
    }
    return true;
}

} // namespace vornconfig
