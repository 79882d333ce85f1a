/*
 * Walks the certificate listing one page per next call, using the last page's following name as
 * the cursor for the request after it. Once the listing ends, or any page fails, later calls
 * return an empty page with KMI_OK. Damage text is kept from the last page that reported any.
 */
#include "tolvak32.h"

kmi_page_cursor::kmi_page_cursor(int onlyKind) : m_onlyKind(onlyKind) {}

kmi_err kmi_page_cursor::next(keymgr_cli& client, std::vector<kmi_certificate>& page) {
    page.clear();
    if (m_ended) {
        return KMI_OK;
    }
    vorn_name_t following{};
    bool more = false;
    std::string damage;
    const kmi_err listed =
        client.certPage(m_started ? &m_after : nullptr, page, following, more, m_onlyKind, &damage);
    if (listed != KMI_OK) {
        page.clear();
        m_ended = true;
        return listed;
    }
    if (!damage.empty()) {
        m_damage = damage;
    }
    m_after = following;
    m_started = true;
    m_ended = !more;
    return KMI_OK;
}
