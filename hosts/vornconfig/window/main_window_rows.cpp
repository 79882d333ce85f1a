// The main window's rows, read from the key manager a page at a time on a thread of their
// own (entry_pages.h): the window shows at once with what it knows, and takes the pages
// that arrived in slices short enough to keep it answering. Read again, a listing that
// changed nothing leaves the rows alone; one that changed is put in a model of its own
// beside the rows shown, which then takes their place, so that the list never goes blank.
#include <malloc.h>

#include <chrono>

#include "entry_store.h"
#include "main_window.h"
#include "status_line.h"

namespace vornconfig {

namespace {

// How often the pages that arrived are taken, and how long one slice of rows may hold the
// window.
constexpr guint kPageMilliseconds = 30;
constexpr auto kSliceTime = std::chrono::milliseconds(12);
// Rows put in between two looks at the clock.
constexpr std::size_t kRowsPerLook = 64;

bool same_entry(const ListedEntry& a, const ListedEntry& b) {
    return a.kind == b.kind && compare_names(a.name, b.name) == 0;
}

// glibc keeps the pages of what was freed for the next allocations; after a whole list of
// rows is freed, it is told to give them back.
void give_back_memory() {
    malloc_trim(0);
}

} // namespace

// Reads what the key manager holds: its state always, the entries when it is unlocked.
// stored: the window itself changed the store, so a reading under way starts again.
void MainWindow::refresh(bool stored) {
    m_state = probe_key_manager();
    if (!m_state.reachable || m_state.keys != KMK_STATE_UNLOCKED) {
        stop_reading();
        m_entries = {};
        m_rows = {};
        m_damaged = 0;
        gtk_list_store_clear(m_store);
        give_back_memory();
    } else if (m_drawn && (!m_reading.pages || stored)) {
        start_reading(stored);
    }
    show_status();
    update_buttons();
}

// Rows are put straight into the list while it is empty; otherwise, when the listing is
// known to have changed, into a model of their own, else they are compared first.
void MainWindow::start_reading(bool changed) {
    if (!m_selectAfter) {
        m_selectAfter = selected_listed();
    }
    stop_reading();
    m_reading.live = m_entries.empty();
    m_reading.store = m_reading.live ? m_store : nullptr;
    m_reading.pages = std::make_unique<EntryPages>();
    if (changed && !m_reading.live) {
        m_reading.store = new_entry_store();
    }
    m_pageTimer = g_timeout_add(kPageMilliseconds, on_pages, this);
}

void MainWindow::stop_reading() {
    if (m_pageTimer != 0) {
        g_source_remove(m_pageTimer);
        m_pageTimer = 0;
    }
    const bool built = m_reading.store && m_reading.store != m_store;
    if (built) {
        g_object_unref(m_reading.store);
    }
    m_reading = Reading{};
    if (built) {
        give_back_memory();
    }
}

gboolean MainWindow::on_pages(gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    if (window->take_pages()) {
        return G_SOURCE_CONTINUE;
    }
    window->m_pageTimer = 0;
    window->end_reading();
    return G_SOURCE_REMOVE;
}

// Takes what arrived and compares it, or puts a slice of it in; false once there is
// nothing left to do.
bool MainWindow::take_pages() {
    Reading& reading = m_reading;
    // Asked before taking: whatever came before the end is taken now.
    const bool finished = reading.pages->finished();
    std::vector<kmi_certificate> arrived = reading.pages->take();
    reading.entries.insert(reading.entries.end(), std::make_move_iterator(arrived.begin()),
                           std::make_move_iterator(arrived.end()));
    if (!reading.store) {
        const bool same = compare_arrived();
        if (!same || (finished && reading.pages->result().status == Status::done &&
                      reading.compared != m_entries.size())) {
            build_rows();
            return true;
        }
        show_status();
        return !finished;
    }
    put_rows();
    show_status();
    return !finished || reading.placed < reading.entries.size();
}

// Compares what arrived with the rows shown, one entry at a time, keeping none of it;
// false at the first that differs.
bool MainWindow::compare_arrived() {
    Reading& reading = m_reading;
    for (const kmi_certificate& entry : reading.entries) {
        if (reading.compared >= m_entries.size() ||
            !same_listed(listed_entry(entry), m_entries[reading.compared])) {
            return false;
        }
        ++reading.compared;
    }
    reading.entries = {};
    return true;
}

// The listing changed: it is read again from its start into a model of its own, rather
// than keeping every entry compared so far.
void MainWindow::build_rows() {
    start_reading(true);
}

// One slice of the rows that arrived; in the list itself, the entry to select is selected
// as soon as it is there, and the first row while none is.
void MainWindow::put_rows() {
    Reading& reading = m_reading;
    std::vector<ListedEntry>& listing = reading.live ? m_entries : reading.listing;
    std::vector<GtkTreeIter>& rows = reading.live ? m_rows : reading.rows;
    const auto until = std::chrono::steady_clock::now() + kSliceTime;
    for (std::size_t n = 1; reading.placed < reading.entries.size(); ++n) {
        const kmi_certificate& entry = reading.entries[reading.placed++];
        ListedEntry listed = listed_entry(entry);
        const bool wanted = m_added.empty() ? m_selectAfter && same_entry(listed, *m_selectAfter)
                                            : entry_name_text(entry.name) == m_added;
        const int place = entry.kind == KMI_KIND_KEY ? static_cast<int>(reading.keyRows++) : -1;
        GtkTreeIter iter;
        insert_row(reading.store, place, entry_row(entry, listing.size()), protection_of(entry),
                   &iter);
        rows.push_back(iter);
        if (wanted && !reading.wanted) {
            reading.wanted = iter;
            if (reading.live) {
                select_row(&iter);
            }
        }
        reading.damaged += listed.damaged ? 1 : 0;
        listing.push_back(listed);
        if (n % kRowsPerLook == 0 && std::chrono::steady_clock::now() >= until) {
            break;
        }
    }
    if (reading.placed == reading.entries.size()) {
        // Given back rather than cleared: a vector keeps its capacity.
        reading.entries = {};
        reading.placed = 0;
    }
    GtkTreeIter first;
    if (reading.live && !selected() &&
        gtk_tree_model_get_iter_first(GTK_TREE_MODEL(m_store), &first)) {
        select_row(&first);
    }
}

// The rows read beside the list take its place, in the order the person chose; the rows
// they replace are freed at once and their memory given back.
void MainWindow::swap_in_rows() {
    gint column = 0;
    GtkSortType order = GTK_SORT_ASCENDING;
    const bool sorted =
        gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(m_store), &column, &order);
    gtk_tree_view_set_model(GTK_TREE_VIEW(m_list), nullptr);
    g_object_unref(m_store);
    m_store = m_reading.store;
    m_reading.store = nullptr;
    m_entries = std::move(m_reading.listing);
    m_rows = std::move(m_reading.rows);
    give_back_memory();
    // The protection may have changed while the rows were read.
    mark_protection({});
    gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(m_store), Column::node, compare_nodes, this,
                                    nullptr);
    if (sorted) {
        gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(m_store), column, order);
    }
    gtk_tree_view_set_model(GTK_TREE_VIEW(m_list), GTK_TREE_MODEL(m_store));
    watch_sorting();
    GtkTreeIter first;
    if (m_reading.wanted) {
        select_row(&*m_reading.wanted);
    } else if (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(m_store), &first)) {
        select_row(&first);
    }
}

void MainWindow::end_reading() {
    const WorkflowResult result = m_reading.pages->result();
    const bool placed = m_reading.store != nullptr;
    if (result.status == Status::failed) {
        tell(told(result, ""));
    } else if (m_reading.store && !m_reading.live) {
        swap_in_rows();
    }
    if (result.status == Status::done) {
        if (placed) {
            m_damaged = m_reading.damaged;
        }
        m_damage = damage_status(m_reading.pages->damage(), m_damaged);
    }
    m_added.clear();
    m_selectAfter.reset();
    stop_reading();
    show_status();
    update_buttons();
}

void MainWindow::select_row(GtkTreeIter* iter) {
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(m_store), iter);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(m_list), path, nullptr, FALSE);
    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(m_list), path, nullptr, FALSE, 0.0F, 0.0F);
    gtk_tree_path_free(path);
}

} // namespace vornconfig
