/*
 * Reads every stored entry page by page on a reader thread that the constructor starts, and the
 * host collects the pages with take(). The reader stops asking for pages while kHeld or more
 * entries are still untaken. The destructor sets m_stop and joins the thread.
 */
#include "entry_pages.h"

#include <iterator>

#include "key_manager_session.h"

namespace vornconfig {

EntryPages::EntryPages() : m_reader([this] { read_all(); }) {}

EntryPages::~EntryPages() {
    {
        // m_stop is set under the mutex so that the reader cannot test its wait condition, see it
        // false, and then miss this notify.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_taken.notify_one();
    m_reader.join();
}

std::vector<kmi_certificate> EntryPages::take() {
    std::vector<kmi_certificate> taken;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        taken.swap(m_arrived);
    }
    // Wakes the reader if it is waiting for the untaken entries to drop below kHeld.
    m_taken.notify_one();
    return taken;
}

WorkflowResult EntryPages::result() const {
    // Written before m_finished is set, and never after.
    return m_finished ? m_result : WorkflowResult{};
}

std::string EntryPages::damage() const {
    return m_finished ? m_damage : std::string();
}

void EntryPages::read_all() {
    kmi_page_cursor cursor;
    std::vector<kmi_certificate> page;
    kmi_err listed = KMI_OK;
    while (!cursor.ended() && !m_stop && listed == KMI_OK) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // This limits only when a page is asked for: a page that arrives can still push
            // m_arrived past kHeld.
            m_taken.wait(lock, [this] { return m_stop || m_arrived.size() < kHeld; });
        }
        if (m_stop) {
            break;
        }
        // The page is read without the mutex held, so take() is not blocked while the key manager
        // answers.
        listed = cursor.next(*KeyManagerSession(), page);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_arrived.insert(m_arrived.end(), std::make_move_iterator(page.begin()),
                         std::make_move_iterator(page.end()));
    }
    m_damage = cursor.damage();
    if (listed == KMI_OK) {
        m_result.status = m_stop ? Status::cancelled : Status::done;
    } else {
        m_result.lines.push_back(key_manager_refusal(listed, ""));
    }
    // This is set last, so result() and damage() only return m_result and m_damage once they are
    // complete.
    m_finished = true;
}

} // namespace vornconfig
