// The main window's rows, read from the key manager a page at a time on a thread of their
// own (entry_pages.h): the window shows at once with what it knows, and takes the pages
// that arrived in slices short enough to keep it answering. Read again, a listing that
// changed nothing leaves the rows alone; one that changed is put in a model of its own
// beside the rows shown, which then takes their place, so that the list never goes blank.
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

bool same_entry(const kmi_certificate& a, const kmi_certificate& b) {
    return a.kind == b.kind && compare_names(a.name, b.name) == 0;
}

} // namespace

// Reads what the key manager holds: its state always, the entries when it is unlocked.
// stored: the window itself changed the store, so a reading under way starts again.
void MainWindow::refresh(bool stored) {
    m_state = probe_key_manager();
    if (!m_state.reachable || m_state.keys != KMK_STATE_UNLOCKED) {
        stop_reading();
        m_entries.clear();
        m_rows.clear();
        gtk_list_store_clear(m_store);
    } else if (m_drawn && (!m_reading.pages || stored)) {
        start_reading();
    }
    show_status();
    update_buttons();
}

// Rows are put straight into the list while it is empty; otherwise beside it.
void MainWindow::start_reading() {
    if (!m_selectAfter) {
        m_selectAfter = selected();
    }
    stop_reading();
    m_reading.live = m_entries.empty();
    m_reading.store = m_reading.live ? m_store : nullptr;
    m_reading.pages = std::make_unique<EntryPages>();
    m_pageTimer = g_timeout_add(kPageMilliseconds, on_pages, this);
}

void MainWindow::stop_reading() {
    if (m_pageTimer != 0) {
        g_source_remove(m_pageTimer);
        m_pageTimer = 0;
    }
    if (m_reading.store && m_reading.store != m_store) {
        g_object_unref(m_reading.store);
    }
    m_reading = Reading{};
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

// Takes what arrived and puts a slice of it in; false once there is nothing left to do.
bool MainWindow::take_pages() {
    Reading& reading = m_reading;
    // Asked before taking: whatever came before the end is taken now.
    const bool finished = reading.pages->finished();
    std::vector<kmi_certificate> arrived = reading.pages->take();
    reading.entries.insert(reading.entries.end(), std::make_move_iterator(arrived.begin()),
                           std::make_move_iterator(arrived.end()));
    if (reading.store) {
        put_rows();
    }
    show_status();
    if (!finished || (reading.store && reading.placed < reading.entries.size())) {
        return true;
    }
    if (!reading.store && reading.pages->result().status == Status::done &&
        !same_listing(reading.entries, m_entries)) {
        reading.store = new_entry_store();
        return true;
    }
    return false;
}

// One slice of the rows that arrived; in the list itself, the entry to select is selected
// as soon as it is there, and the first row while none is.
void MainWindow::put_rows() {
    Reading& reading = m_reading;
    std::vector<kmi_certificate>& listing = reading.live ? m_entries : reading.listing;
    std::vector<GtkTreeIter>& rows = reading.live ? m_rows : reading.rows;
    const auto until = std::chrono::steady_clock::now() + kSliceTime;
    for (std::size_t n = 1; reading.placed < reading.entries.size(); ++n) {
        kmi_certificate& entry = reading.entries[reading.placed++];
        const bool wanted = m_added.empty() ? m_selectAfter && same_entry(entry, *m_selectAfter)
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
        listing.push_back(std::move(entry));
        if (n % kRowsPerLook == 0 && std::chrono::steady_clock::now() >= until) {
            break;
        }
    }
    if (reading.placed == reading.entries.size()) {
        reading.entries.clear();
        reading.placed = 0;
    }
    GtkTreeIter first;
    if (reading.live && !selected() &&
        gtk_tree_model_get_iter_first(GTK_TREE_MODEL(m_store), &first)) {
        select_row(&first);
    }
}

// The rows read beside the list take its place, in the order the person chose.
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
    // The protection may have changed while the rows were read.
    mark_protection({});
    gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(m_store), Column::node, compare_nodes, this,
                                    nullptr);
    if (sorted) {
        gtk_tree_sortable_set_sort_column_id(GTK_TREE_SORTABLE(m_store), column, order);
    }
    gtk_tree_view_set_model(GTK_TREE_VIEW(m_list), GTK_TREE_MODEL(m_store));
    GtkTreeIter first;
    if (m_reading.wanted) {
        select_row(&*m_reading.wanted);
    } else if (gtk_tree_model_get_iter_first(GTK_TREE_MODEL(m_store), &first)) {
        select_row(&first);
    }
}

void MainWindow::end_reading() {
    if (const WorkflowResult result = m_reading.pages->result(); result.status == Status::failed) {
        tell(told(result, ""));
    } else if (m_reading.store && !m_reading.live) {
        swap_in_rows();
    }
    if (m_reading.pages->result().status == Status::done) {
        m_damage = damage_status(m_reading.pages->damage(), m_entries);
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
