#include "main_window.h"

#include <ctime>
#include <memory>
#include <string>

#include "entry_rows.h"
#include "entry_store.h"
#include "protection_text.h"
#include "status_line.h"
#include "window_text.h"

namespace vornconfig {

namespace {

// A text of the model, freed with it.
std::string model_text(GtkTreeModel* model, GtkTreeIter* iter, int column) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, iter, column, &text, -1);
    std::unique_ptr<gchar, decltype(&g_free)> owned(text, g_free);
    return owned ? std::string(owned.get()) : std::string();
}

// GTK's type-ahead asks whether a row does NOT match. It walks the rows in the order they
// show, so it looks in the column they are sorted by: the first match is the first row of
// that order that starts with what was typed. Unsorted, the node identifier or description.
gboolean search_mismatch(GtkTreeModel* model, gint, const gchar* typed, GtkTreeIter* iter,
                         gpointer) {
    gint sortColumn = 0;
    GtkSortType order = GTK_SORT_ASCENDING;
    if (gtk_tree_sortable_get_sort_column_id(GTK_TREE_SORTABLE(model), &sortColumn, &order) &&
        sortColumn >= 0 && sortColumn < Column::entry_index) {
        return starts_with_ignoring_case(model_text(model, iter, sortColumn), typed) ? FALSE : TRUE;
    }
    EntryRow row;
    row.node = model_text(model, iter, Column::node);
    row.description = model_text(model, iter, Column::description);
    return row_matches(row, typed) ? FALSE : TRUE;
}

struct ColumnInfo {
    const char* heading;
    Column column;
    int width; // pixels; the person can change it
};

// Up to Protection the columns fit the list of a window 860 pixels wide; Validity, the
// longest, goes last.
constexpr ColumnInfo kColumns[] = {
    {"Kind", Column::kind, 80},
    {"Name Space", Column::name_space, 105},
    {"Node Identifier", Column::node, 120},
    {"Description", Column::description, 110},
    {"Validity", Column::validity, 300},
};
constexpr int kTrustWidth = 105; // its sign and its words
constexpr int kProtectionWidth = 140;
// The most the details under the info bar take before they scroll.
constexpr int kDetailsHeight = 96;

// Every row as high as the first: the list need not measure 100,000 rows to show a few. A
// text too long for its column ends in an ellipsis.
// Every heading shows its text, ending in an ellipsis where the column is narrower.
void fix_size(GtkTreeViewColumn* column, GtkCellRenderer* renderer, int width) {
    GtkWidget* heading = gtk_label_new(gtk_tree_view_column_get_title(column));
    gtk_label_set_ellipsize(GTK_LABEL(heading), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(heading), 0.0F);
    gtk_widget_show(heading);
    gtk_tree_view_column_set_widget(column, heading);
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(column, width);
    gtk_tree_view_column_set_resizable(column, TRUE);
    if (GTK_IS_CELL_RENDERER_TEXT(renderer)) {
        g_object_set(renderer, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    }
}

constexpr const char* kActionKey = "vornconfig-action";

// The text column a cell renderer shows, kept on the renderer for its tooltip.
constexpr const char* kColumnKey = "vornconfig-column";

// A cell's whole text as its tooltip, for a text that ends in an ellipsis.
gboolean on_list_tooltip(GtkWidget* widget, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                         gpointer) {
    auto* view = GTK_TREE_VIEW(widget);
    GtkTreeModel* model = nullptr;
    GtkTreePath* path = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_view_get_tooltip_context(view, &x, &y, keyboard, &model, &path, &iter)) {
        return FALSE;
    }
    std::unique_ptr<GtkTreePath, decltype(&gtk_tree_path_free)> owned(path, gtk_tree_path_free);
    GtkTreeViewColumn* column = nullptr;
    if (keyboard ||
        !gtk_tree_view_get_path_at_pos(view, x, y, nullptr, &column, nullptr, nullptr)) {
        return FALSE;
    }
    const int shown = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), kColumnKey)) - 1;
    if (shown < 0) {
        return FALSE;
    }
    const std::string text = model_text(model, &iter, shown);
    if (text.empty()) {
        return FALSE;
    }
    gtk_tooltip_set_text(tooltip, text.c_str());
    gtk_tree_view_set_tooltip_cell(view, tooltip, path, column, nullptr);
    return TRUE;
}

// Marks the model column whose text the column shows, for its tooltip.
void mark_text(GtkTreeViewColumn* column, Column shown) {
    g_object_set_data(G_OBJECT(column), kColumnKey, GINT_TO_POINTER(static_cast<int>(shown) + 1));
}

// How often the window asks the key manager how it is. The probe is not use: it never
// holds off the key manager's idle lock.
constexpr guint kFollowSeconds = 2;

void set_accessible_name(GtkWidget* widget, const std::string& name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}

} // namespace

MainWindow::MainWindow(std::string qmdxsc32Path) : m_libraryPath(std::move(qmdxsc32Path)) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_window), "PC-VORN Keys and Certificates");
    gtk_window_set_icon_name(GTK_WINDOW(m_window), "org.example.pcvorn.vornconfig");
    gtk_window_set_default_size(GTK_WINDOW(m_window), 860, 440);
    g_signal_connect(m_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    make_info_bar();

    m_content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(m_content), 8);
    // The list, and beside it the actions, as key and certificate managers lay them out.
    GtkWidget* middle = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    // The info bar takes a band of its own above the list, beside the buttons: it never
    // covers the headings, the first row or a button, and the list gives it the room, so
    // the window keeps its size (the buttons' column is the taller).
    GtkWidget* listSide = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_pack_start(GTK_BOX(listSide), m_infoBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(listSide), make_list(), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(middle), listSide, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(middle), make_buttons(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(m_content), middle, TRUE, TRUE, 0);
    m_status = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_status), 0.0F);
    gtk_label_set_ellipsize(GTK_LABEL(m_status), PANGO_ELLIPSIZE_END);
    gtk_box_pack_start(GTK_BOX(m_content), m_status, FALSE, FALSE, 0);
    m_protectionLine = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_protectionLine), 0.0F);
    gtk_label_set_ellipsize(GTK_LABEL(m_protectionLine), PANGO_ELLIPSIZE_END);
    gtk_box_pack_start(GTK_BOX(m_content), m_protectionLine, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(layout), m_content, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(m_window), layout);

    // Ctrl+Q closes the window and Ctrl+O adds a file, as in the desktop's other programs.
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_accel_group_connect(accelerators, GDK_KEY_q, GDK_CONTROL_MASK, GtkAccelFlags{},
                            g_cclosure_new(G_CALLBACK(on_close_keys), nullptr, nullptr));
    gtk_accel_group_connect(accelerators, GDK_KEY_o, GDK_CONTROL_MASK, GtkAccelFlags{},
                            g_cclosure_new_swap(G_CALLBACK(on_open_keys), this, nullptr));
    // F5 reads the key manager again, as it is in the desktop's other programs.
    gtk_accel_group_connect(accelerators, GDK_KEY_F5, GdkModifierType{}, GtkAccelFlags{},
                            g_cclosure_new_swap(G_CALLBACK(on_refresh_keys), this, nullptr));
    gtk_window_add_accel_group(GTK_WINDOW(m_window), accelerators);
    g_object_unref(accelerators);

    // A certificate or key file dropped on the window is added.
    gtk_drag_dest_set(m_window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(m_window);
    g_signal_connect(m_window, "drag-data-received", G_CALLBACK(on_drop), this);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(on_focus_in), this);
    m_follow = g_timeout_add_seconds(kFollowSeconds, on_follow, this);
    // The key manager's state is in the first frame; the entries come after it.
    g_signal_connect_after(m_window, "draw", G_CALLBACK(on_first_draw), this);
    refresh();
    show_protection();
}

gboolean MainWindow::on_first_draw(GtkWidget* widget, cairo_t*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_draw), self);
    window->m_firstRead = g_idle_add(
        [](gpointer drawn) {
            auto* shown = static_cast<MainWindow*>(drawn);
            shown->m_firstRead = 0;
            shown->m_drawn = true;
            if (!shown->m_busy) {
                shown->refresh();
            }
            return gboolean{G_SOURCE_REMOVE};
        },
        self);
    return FALSE;
}

MainWindow::~MainWindow() {
    g_source_remove(m_follow);
    if (m_importTimer != 0) {
        g_source_remove(m_importTimer);
    }
    if (m_firstRead != 0) {
        g_source_remove(m_firstRead);
    }
    if (m_bringIntoView != 0) {
        g_source_remove(m_bringIntoView);
    }
    stop_reading();
    g_object_unref(m_store);
}

// The key manager started, stopped, locked or unlocked since the window last looked: the
// window reads it again. Not while an action runs: that reads it when it ends.
gboolean MainWindow::on_follow(gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    window->show_protection();
    if (!window->m_busy) {
        const KeyManagerState now = probe_key_manager();
        if (now.reachable != window->m_state.reachable || now.keys != window->m_state.keys) {
            window->refresh();
        }
    }
    return G_SOURCE_CONTINUE;
}

gboolean MainWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    if (!window->m_busy) {
        window->refresh();
    }
    return FALSE;
}

gboolean MainWindow::on_refresh_keys(gpointer self) {
    on_focus_in(nullptr, nullptr, self);
    return TRUE;
}

// What an action came to, above the list, in one line; its
// details (each refused file of an import, on request) scroll in a band of bounded height,
// so that the list keeps room and Dismiss stays in view however many there are.
void MainWindow::make_info_bar() {
    m_infoBar = gtk_info_bar_new();
    // A button of its own rather than the bar's close icon: it has a name to be read.
    gtk_info_bar_add_button(GTK_INFO_BAR(m_infoBar), "_Dismiss", GTK_RESPONSE_CLOSE);
    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    m_infoText = gtk_label_new("");
    m_infoDetailText = gtk_label_new("");
    for (GtkWidget* label : {m_infoText, m_infoDetailText}) {
        gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
        gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    }
    // One line, so that a long message never makes the window taller; its whole text is
    // its tooltip and what a screen reader reads.
    gtk_label_set_ellipsize(GTK_LABEL(m_infoText), PANGO_ELLIPSIZE_END);
    gtk_label_set_line_wrap(GTK_LABEL(m_infoDetailText), TRUE);
    m_infoDetails = gtk_expander_new_with_mnemonic("De_tails");
    GtkWidget* detailsScroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(detailsScroll), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(detailsScroll), kDetailsHeight);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(detailsScroll), TRUE);
    gtk_container_add(GTK_CONTAINER(detailsScroll), m_infoDetailText);
    gtk_container_add(GTK_CONTAINER(m_infoDetails), detailsScroll);
    gtk_box_pack_start(GTK_BOX(texts), m_infoText, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(texts), m_infoDetails, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(m_infoBar))), texts);
    g_signal_connect(m_infoBar, "response", G_CALLBACK(on_info_response), this);
    gtk_widget_set_no_show_all(m_infoBar, TRUE);
}

GtkWidget* MainWindow::add_button(GtkWidget* box, const char* label, Action action) {
    GtkWidget* button = gtk_button_new_with_mnemonic(label);
    g_object_set_data(G_OBJECT(button), kActionKey, GINT_TO_POINTER(static_cast<int>(action)));
    g_signal_connect(button, "clicked", G_CALLBACK(on_button), this);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    return button;
}

// The actions in four groups, a line between them: the key manager, adding entries, the
// selected entry, the packet service.
GtkWidget* MainWindow::make_buttons() {
    struct ActionButton {
        const char* label;
        Action action;
        bool startsGroup;
    };
    static constexpr ActionButton kActionButtons[] = {
        {"_Log In\u2026", Action::log_in, false},
        {"L_ock", Action::lock, false},
        {"Set _Password\u2026", Action::password, false},
        {"_Create Key\u2026", Action::create_key, true},
        {"Add _Key File\u2026", Action::add_key, false},
        {"_Add Certificate\u2026", Action::add_certificate, false},
        {"_Show\u2026", Action::show, true},
        {"E_xport\u2026", Action::export_entry, false},
        {"_Remove\u2026", Action::remove, false},
        {"Change A_ddress\u2026", Action::move, false},
        {"_Unblock Address\u2026", Action::unblock, true},
    };
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    for (const ActionButton& entry : kActionButtons) {
        if (entry.startsGroup) {
            gtk_box_pack_start(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE,
                               FALSE, 0);
        }
        button(entry.action) = add_button(box, entry.label, entry.action);
    }
    return box;
}

GtkWidget* MainWindow::make_list() {
    m_store = new_entry_store();
    m_list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(m_store));
    for (const ColumnInfo& info : kColumns) {
        // Trust before the long validity, so that it shows in a window of any width.
        if (info.column == Column::validity) {
            append_trust_columns();
            append_protection_column();
        }
        GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
            info.heading, renderer, "text", info.column, nullptr);
        fix_size(column, renderer, info.width);
        mark_text(column, info.column);
        gtk_tree_view_column_set_sort_column_id(column, info.column);
        gtk_tree_view_append_column(GTK_TREE_VIEW(m_list), column);
    }
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(m_list), TRUE);
    gtk_tree_sortable_set_sort_func(GTK_TREE_SORTABLE(m_store), Column::node, compare_nodes, this,
                                    nullptr);
    gtk_tree_view_set_search_column(GTK_TREE_VIEW(m_list), Column::description);
    gtk_tree_view_set_search_equal_func(GTK_TREE_VIEW(m_list), search_mismatch, nullptr, nullptr);
    set_accessible_name(m_list, "Stored keys and certificates");
    gtk_widget_set_has_tooltip(m_list, TRUE);
    g_signal_connect(m_list, "query-tooltip", G_CALLBACK(on_list_tooltip), nullptr);
    watch_sorting();
    g_signal_connect(m_list, "row-activated", G_CALLBACK(on_row_activated), this);
    g_signal_connect(m_list, "key-press-event", G_CALLBACK(on_list_key), this);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_list)), "changed",
                     G_CALLBACK(on_selection_changed), this);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), m_list);
    return scrolled;
}

void MainWindow::run() {
    gtk_widget_show_all(m_window);
    gtk_widget_grab_focus(m_list);
    gtk_window_present(GTK_WINDOW(m_window));
    gtk_main();
}

// Addresses by their numbers, not as text.
gint MainWindow::compare_nodes(GtkTreeModel* model, GtkTreeIter* a, GtkTreeIter* b, gpointer self) {
    const auto* window = static_cast<MainWindow*>(self);
    guint first = 0;
    guint second = 0;
    gtk_tree_model_get(model, a, Column::entry_index, &first, -1);
    gtk_tree_model_get(model, b, Column::entry_index, &second, -1);
    if (first >= window->m_entries.size() || second >= window->m_entries.size()) {
        return 0;
    }
    return compare_names(window->m_entries[first].name, window->m_entries[second].name);
}

// A sign, then the verdict in words (a cell a screen reader reads): trust never rests on
// colour alone.
void MainWindow::append_trust_columns() {
    GtkTreeViewColumn* trust = gtk_tree_view_column_new();
    gtk_tree_view_column_set_title(trust, "Trust");
    GtkCellRenderer* icon = gtk_cell_renderer_pixbuf_new();
    gtk_tree_view_column_pack_start(trust, icon, FALSE);
    gtk_tree_view_column_add_attribute(trust, icon, "icon-name", Column::trust_icon);
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    gtk_tree_view_column_pack_start(trust, text, TRUE);
    gtk_tree_view_column_add_attribute(trust, text, "text", Column::trust);
    fix_size(trust, text, kTrustWidth);
    mark_text(trust, Column::trust);
    gtk_tree_view_column_set_sort_column_id(trust, Column::trust);
    gtk_tree_view_append_column(GTK_TREE_VIEW(m_list), trust);
}

// The packet service's protection of each peer, from its status file: in a column and a
// line under the list.
void MainWindow::append_protection_column() {
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
        "Protection", text, "text", Column::protection, nullptr);
    fix_size(column, text, kProtectionWidth);
    mark_text(column, Column::protection);
    gtk_tree_view_column_set_sort_column_id(column, Column::protection);
    gtk_tree_view_append_column(GTK_TREE_VIEW(m_list), column);
}

void MainWindow::show_protection() {
    const std::string path = vorn::packet::packet_status_path();
    const vorn::packet::PacketStatus status = vorn::packet::read_packet_status(path);
    const std::string line = protection_line(status, path);
    gtk_label_set_text(GTK_LABEL(m_protectionLine), line.c_str());
    set_accessible_name(m_protectionLine, line);
    std::unordered_map<std::string, std::string> before = std::move(m_protection);
    m_protection = peer_protection(status, static_cast<long long>(std::time(nullptr)));
    mark_protection(before);
}

std::string MainWindow::protection_of(const kmi_certificate& entry) const {
    if (m_protection.empty() || entry.kind == KMI_KIND_KEY) {
        return "";
    }
    const auto found = m_protection.find(peer_status_name(entry.name));
    return found == m_protection.end() ? "" : found->second;
}

// The rows of the peers whose protection changed since before (empty: every row) are
// written anew; the others are left alone.
void MainWindow::mark_protection(const std::unordered_map<std::string, std::string>& before) {
    std::unordered_map<std::string, std::string> changed;
    for (const auto& [name, text] : m_protection) {
        const auto was = before.find(name);
        if (was == before.end() || was->second != text) {
            changed[name] = text;
        }
    }
    for (const auto& [name, text] : before) {
        if (m_protection.count(name) == 0) {
            changed[name] = "";
        }
    }
    if (changed.empty()) {
        return;
    }
    for (std::size_t i = 0; i < m_entries.size() && i < m_rows.size(); ++i) {
        const auto found = changed.find(peer_status_name(m_entries[i].name));
        if (found != changed.end()) {
            gtk_list_store_set(m_store, &m_rows[i], Column::protection, found->second.c_str(), -1);
        }
    }
}

void MainWindow::show_status() {
    std::string status = status_text(m_state, key_manager_socket());
    if (!m_damage.empty() && m_state.keys == KMK_STATE_UNLOCKED) {
        status += " " + m_damage;
    }
    if (m_reading.pages) {
        const std::size_t count =
            m_reading.live ? m_entries.size() + m_reading.entries.size() - m_reading.placed
                           : m_reading.entries.size();
        status += " Loading\u2026 " + std::to_string(count) + " entries.";
    }
    gtk_label_set_text(GTK_LABEL(m_status), status.c_str());
    set_accessible_name(m_status, "Status: " + status);
}

void MainWindow::update_buttons() {
    const bool reachable = m_state.reachable;
    const bool passwordSet = reachable && m_state.keys != KMK_STATE_NO_PASSWORD;
    const bool unlocked = reachable && m_state.keys == KMK_STATE_UNLOCKED;
    const bool entry = selected().has_value();
    gtk_button_set_label(GTK_BUTTON(button(Action::password)),
                         passwordSet ? "Change _Password\u2026" : "Set _Password\u2026");
    const std::pair<Action, bool> enabled[] = {
        {Action::log_in, passwordSet && !unlocked},
        {Action::lock, unlocked},
        {Action::password, true},
        {Action::create_key, unlocked},
        {Action::add_key, unlocked},
        {Action::add_certificate, unlocked},
        {Action::show, entry},
        {Action::export_entry, entry},
        {Action::remove, entry},
        {Action::move, entry && unlocked},
        {Action::unblock, true},
    };
    for (const auto& [action, on] : enabled) {
        gtk_widget_set_sensitive(button(action), on);
    }
}

void MainWindow::tell(const Told& told) {
    if (told.tone == Told::nothing) {
        return;
    }
    const GtkMessageType type = told.tone == Told::error     ? GTK_MESSAGE_ERROR
                                : told.tone == Told::warning ? GTK_MESSAGE_WARNING
                                                             : GTK_MESSAGE_INFO;
    gtk_info_bar_set_message_type(GTK_INFO_BAR(m_infoBar), type);
    const std::string text = utf8_display(told.text);
    gtk_label_set_text(GTK_LABEL(m_infoText), text.c_str());
    gtk_widget_set_tooltip_text(m_infoText, text.c_str());
    set_accessible_name(m_infoBar, text);
    std::string details;
    for (const std::string& line : told.details) {
        details += (details.empty() ? "" : "\n") + utf8_display(line);
    }
    gtk_label_set_text(GTK_LABEL(m_infoDetailText), details.c_str());
    gtk_expander_set_expanded(GTK_EXPANDER(m_infoDetails), FALSE);
    gtk_widget_show_all(gtk_info_bar_get_content_area(GTK_INFO_BAR(m_infoBar)));
    gtk_widget_set_visible(m_infoDetails, !details.empty());
    gtk_widget_show(m_infoBar);
}

std::optional<ListedEntry> MainWindow::selected_listed() const {
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_list)), &model,
                                         &iter)) {
        return std::nullopt;
    }
    guint index = 0;
    gtk_tree_model_get(model, &iter, Column::entry_index, &index, -1);
    if (index >= m_entries.size()) {
        return std::nullopt;
    }
    return m_entries[index];
}

std::optional<kmi_certificate> MainWindow::selected() const {
    const std::optional<ListedEntry> listed = selected_listed();
    if (!listed) {
        return std::nullopt;
    }
    kmi_certificate entry;
    entry.name = listed->name;
    entry.kind = listed->kind;
    return entry;
}

// After a sort, and after the selection moved (type-ahead among them), the selected row is
// brought into view once the rows have their places. GTK's type-ahead scrolls by itself, but
// a busy machine can leave its scroll undone while the rows are still being measured.
void MainWindow::watch_sorting() {
    g_signal_connect(m_store, "sort-column-changed", G_CALLBACK(on_sorted), this);
}

void MainWindow::on_sorted(GtkTreeSortable*, gpointer self) {
    static_cast<MainWindow*>(self)->bring_selected_into_view();
}

void MainWindow::bring_selected_into_view() {
    if (m_bringIntoView == 0) {
        m_bringIntoView = g_idle_add(
            [](gpointer window) {
                auto* shown = static_cast<MainWindow*>(window);
                shown->m_bringIntoView = 0;
                shown->scroll_to_selected();
                return gboolean{G_SOURCE_REMOVE};
            },
            this);
    }
}

void MainWindow::scroll_to_selected() {
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    auto* view = GTK_TREE_VIEW(m_list);
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view), &model, &iter)) {
        return;
    }
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    GdkRectangle row{};
    gtk_tree_view_get_background_area(view, path, nullptr, &row);
    GdkRectangle visible{};
    gtk_tree_view_get_visible_rect(view, &visible);
    int top = 0;
    gtk_tree_view_convert_bin_window_to_tree_coords(view, 0, row.y, nullptr, &top);
    // Not yet measured (no height) or not wholly inside: scroll; else leave the view be.
    if (row.height <= 0 || top < visible.y || top + row.height > visible.y + visible.height) {
        gtk_tree_view_scroll_to_cell(view, path, nullptr, TRUE, 0.5F, 0.0F);
    }
    gtk_tree_path_free(path);
}

void MainWindow::on_button(GtkButton* button, gpointer self) {
    const int action = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), kActionKey));
    static_cast<MainWindow*>(self)->perform(static_cast<Action>(action));
}

// Enter on the row under the cursor shows it, whether or not it was selected before.
void MainWindow::on_row_activated(GtkTreeView* view, GtkTreePath* path, GtkTreeViewColumn*,
                                  gpointer self) {
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(view), path);
    static_cast<MainWindow*>(self)->perform(Action::show);
}

gboolean MainWindow::on_close_keys(GtkAccelGroup*, GObject* window, guint, GdkModifierType) {
    gtk_window_close(GTK_WINDOW(window));
    return TRUE;
}

gboolean MainWindow::on_open_keys(gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    if (gtk_widget_get_sensitive(window->button(Action::add_certificate))) {
        window->perform(Action::add_certificate);
    }
    return TRUE;
}

// Delete removes the selected entry, after asking.
gboolean MainWindow::on_list_key(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    if ((event->keyval == GDK_KEY_Delete || event->keyval == GDK_KEY_KP_Delete) &&
        gtk_widget_get_sensitive(window->button(Action::remove))) {
        window->perform(Action::remove);
        return TRUE;
    }
    return FALSE;
}

void MainWindow::on_selection_changed(GtkTreeSelection*, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    window->update_buttons();
    window->bring_selected_into_view();
}

void MainWindow::on_info_response(GtkInfoBar* bar, gint, gpointer) {
    gtk_widget_hide(GTK_WIDGET(bar));
}

} // namespace vornconfig
