/*
 * Builds one GTK window for each model dialog and keeps it a mirror of the model. The constructor
 * places each child control in a GtkFixed at its scaled template rectangle, and sync() copies
 * text, items, rows, selection, visibility and focus from the model's snapshots into the widgets.
 * Input runs the other way and always through the model: keys, pointer events, clicks and entry
 * edits become model calls, and an entry's own insert and delete signals are stopped, so its text
 * changes only when sync writes it. Desktop::syncing, held by Syncing while widgets are written,
 * lets the handlers tell the view's own changes from a person's. Each Control caches what it last
 * showed, so an unchanged model leaves carets, scrolling and lists as they are.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "gtk_desktop.h"
#include "labels.h"
#include "secure_buffer.h"
#include "text_codec.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace vorn::views::gtk {

bool can_keep_above(GtkWidget* window) {
#ifdef GDK_WINDOWING_WAYLAND
    return !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window));
#else
    // Builds without Wayland support have only window systems that honour the request.
    static_cast<void>(window);
    return true;
#endif
}

void center_on_screen(GtkWindow* window) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window)));
    // Without a pointer the position is left to the desktop rather than asking GTK to centre it.
    if (seat && gdk_seat_get_pointer(seat)) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
}

namespace {

using user::WindowClass;

// Object-data key that tags the widget standing for a control with its model handle; control_at
// walks up from any widget to find it.
constexpr const char* kControlKey = "vorn-control";

int scaled(double scale, long pixels) {
    return static_cast<int>(std::lround(static_cast<double>(pixels) * scale));
}

// Holds off the signals of widgets while the view itself changes them.
struct Syncing {
    // The previous value is kept and restored on destruction, so a nested Syncing does not clear
    // the flag an outer one set.
    explicit Syncing(Desktop& desktop) : m_desktop(desktop), m_was(desktop.syncing) {
        desktop.syncing = true;
    }
    ~Syncing() { m_desktop.syncing = m_was; }
    Syncing(const Syncing&) = delete;
    Syncing& operator=(const Syncing&) = delete;

private:
    Desktop& m_desktop;
    bool m_was;
};

// A comparison key for the headings, not shown to anyone: "Name" at 100 and "Size" at 50 give
// "Name:100|Size:50|", so a change of either text or width rebuilds the columns.
std::string joined_columns(const std::vector<ListHeading>& columns) {
    std::string text;
    for (const ListHeading& column : columns) {
        text += column.heading + ":" + std::to_string(column.width) + "|";
    }
    return text;
}

} // namespace

DesktopDialog::DesktopDialog(Desktop& desktop, HWND dialog, GtkWindow* owner)
    : m_desktop(desktop), m_handle(dialog) {
    const std::optional<Snapshot> window = desktop.model->find_window(dialog);
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Takes ownership of the new window's floating reference; the destructor's unref balances it
    // after gtk_widget_destroy.
    g_object_ref_sink(m_window);
    gtk_style_context_add_class(gtk_widget_get_style_context(m_window), "vorn-dialog");
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(m_window), GDK_WINDOW_TYPE_HINT_DIALOG);
    if (owner) {
        gtk_window_set_transient_for(GTK_WINDOW(m_window), owner);
        gtk_window_set_modal(GTK_WINDOW(m_window), TRUE);
        gtk_window_set_position(GTK_WINDOW(m_window), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        center_on_screen(GTK_WINDOW(m_window));
    }
    // A system-modal dialog stays above every other window where the desktop lets a
    // window ask for it; on Wayland none can, and the dialog claims nothing of the kind.
    if ((window->style & DS_SYSMODAL) && can_keep_above(m_window)) {
        gtk_window_set_keep_above(GTK_WINDOW(m_window), TRUE);
    }
    // Motion and button presses are requested on the toplevel so pointer_event can pass them to
    // the model.
    gtk_widget_add_events(m_window, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(on_key), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    // build must come before the first sync, which walks m_controls; show_all then realizes the
    // window, which must exist before event compression can be set on its GdkWindow.
    build(*window);
    sync();
    gtk_widget_show_all(m_window);
    // Every motion counts (the key dialog gathers its randomness from them): none is
    // merged into the next.
    gdk_window_set_event_compression(gtk_widget_get_window(m_window), FALSE);
    // show_all shows hidden controls too: the model says again which are shown.
    sync();
    gtk_window_present(GTK_WINDOW(m_window));
}

DesktopDialog::~DesktopDialog() {
    gtk_widget_destroy(m_window);
    // Destroying unparents the widgets; the unref drops the reference taken with ref_sink, ending
    // the window.
    g_object_unref(m_window);
}

void DesktopDialog::build(const Snapshot& dialog) {
    // The title bar: the caption, the help button where the template asks for one, and
    // the close button where the dialog has a system menu.
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), (dialog.style & WS_SYSMENU) != 0);
    // Only a close button at the end of the bar: a dialog offers no minimize or maximize.
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), ":close");
    if ((dialog.exStyle & WS_EX_CONTEXTHELP) || (dialog.style & DS_CONTEXTHELP)) {
        GtkWidget* help = gtk_button_new_with_label("?");
        gtk_widget_set_can_focus(help, FALSE);
        gtk_widget_set_tooltip_text(help, "Help");
        atk_object_set_name(gtk_widget_get_accessible(help), "Help");
        g_signal_connect(help, "clicked", G_CALLBACK(on_help), this);
        gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), help);
    }
    gtk_window_set_titlebar(GTK_WINDOW(m_window), bar);

    m_fixed = gtk_fixed_new();
    // The content area is sized by the dialog's right and bottom edges, so the client rectangle is
    // read as starting at zero.
    gtk_widget_set_size_request(m_fixed, scaled(m_desktop.scale, dialog.rect.right),
                                scaled(m_desktop.scale, dialog.rect.bottom));
    gtk_container_add(GTK_CONTAINER(m_window), m_fixed);

    // Holds each child's Control in the order the model lists the children; name_controls relies
    // on that order matching the indices it builds.
    m_controls.reserve(dialog.childCount);
    for (HWND child : m_desktop.model->children(dialog)) {
        const std::optional<Snapshot> window = m_desktop.model->find_window(child);
        if (!window) {
            continue;
        }
        Control& control = m_controls.emplace_back();
        control.handle = child;
        control.id = window->id;
        control.windowClass = window->windowClass;
        control.widget = make_control(control, *window);
        // The tag goes on the focusable widget where there is one (entry, button, combo, tree), so
        // a signal from that widget finds its control.
        g_object_set_data(G_OBJECT(control.focusable ? control.focusable : control.widget),
                          kControlKey, child);
        const RECT& rect = window->rect;
        // Example: rect left 10, top 20, right 110, bottom 40 at scale 1.25 puts the widget at
        // (13, 25) with size 125 by 25.
        gtk_widget_set_size_request(control.widget, scaled(m_desktop.scale, rect.right - rect.left),
                                    scaled(m_desktop.scale, rect.bottom - rect.top));
        gtk_fixed_put(GTK_FIXED(m_fixed), control.widget, scaled(m_desktop.scale, rect.left),
                      scaled(m_desktop.scale, rect.top));
    }
    name_controls(dialog);
}

GtkWidget* DesktopDialog::make_control(Control& control, const Snapshot& window) {
    switch (window.windowClass) {
    case WindowClass::edit: {
        GtkWidget* entry = window.password() ? gtk_entry_new_with_buffer(secure_entry_buffer_new())
                                             : gtk_entry_new();
        if (window.password()) {
            // The entry keeps its own reference to the buffer, so dropping this one leaves the
            // buffer alive exactly as long as the entry.
            g_object_unref(gtk_entry_get_buffer(GTK_ENTRY(entry)));
            gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
            gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_PASSWORD);
        }
        gtk_entry_set_has_frame(GTK_ENTRY(entry), TRUE);
        // One character as the natural width, so the entry's size comes from its template
        // rectangle rather than from its font.
        gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
        gtk_editable_set_editable(GTK_EDITABLE(entry), (window.style & ES_READONLY) == 0);
        // These handlers stop GTK's own edits and send them to the model instead; see
        // on_insert_text and on_delete_text.
        g_signal_connect(entry, "insert-text", G_CALLBACK(on_insert_text), this);
        g_signal_connect(entry, "delete-text", G_CALLBACK(on_delete_text), this);
        control.focusable = entry;
        return entry;
    }
    case WindowClass::button: {
        // Empty at first: sync_control sets the label with its access key once the model's text is
        // known.
        GtkWidget* button = gtk_button_new_with_mnemonic("");
        g_signal_connect(button, "clicked", G_CALLBACK(on_clicked), this);
        control.focusable = button;
        return button;
    }
    case WindowClass::combo_box: {
        GtkWidget* combo = gtk_combo_box_text_new();
        g_signal_connect(combo, "changed", G_CALLBACK(on_combo_changed), this);
        // The template's height includes the dropped-down list; the box itself is one line.
        control.focusable = combo;
        // The holder takes the template's full height while the combo sits at its top at its
        // natural height.
        GtkWidget* holder = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_pack_start(GTK_BOX(holder), combo, FALSE, FALSE, 0);
        return holder;
    }
    case WindowClass::list_view: {
        // The scroller is what is placed and sized; the tree inside is what takes focus and the
        // columns.
        GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                       GTK_POLICY_AUTOMATIC);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
        GtkWidget* tree = gtk_tree_view_new();
        gtk_tree_view_set_headers_clickable(GTK_TREE_VIEW(tree), FALSE);
        gtk_tree_view_set_enable_search(GTK_TREE_VIEW(tree), FALSE);
        gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)),
                                    GTK_SELECTION_SINGLE);
        gtk_container_add(GTK_CONTAINER(scroller), tree);
        control.focusable = tree;
        return scroller;
    }
    default: {
        GtkWidget* label = gtk_label_new(nullptr);
        // Top-left aligned and wrapping, with a one-character natural width, so long text wraps
        // inside the template's rectangle instead of widening the dialog.
        gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
        gtk_label_set_yalign(GTK_LABEL(label), 0.0F);
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(label), 1);
        return label;
    }
    }
}

// Every edit, combo box and list is named by its label, so a screen reader reads it and
// the label's access key leads to it.
void DesktopDialog::name_controls(const Snapshot& dialog) {
    std::vector<ControlInfo> infos;
    std::vector<Snapshot> windows;
    for (const Control& control : m_controls) {
        // A control the model no longer knows counts as an empty snapshot, so infos stays
        // index-aligned with m_controls.
        windows.push_back(m_desktop.model->find_window(control.handle).value_or(Snapshot{}));
        infos.push_back({control.windowClass, text_of(windows.back())});
    }
    const auto labels = label_indices(infos);
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        if (!labels[i]) {
            continue;
        }
        const Control& label = m_controls[*labels[i]];
        // The access key's marker is removed from the accessible name, while the label itself
        // keeps it so the key leads to the control.
        const std::string name = without_mnemonic(text_of(windows[*labels[i]]));
        AtkObject* accessible = gtk_widget_get_accessible(m_controls[i].focusable);
        atk_object_set_name(accessible, name.c_str());
        gtk_label_set_mnemonic_widget(GTK_LABEL(label.widget), m_controls[i].focusable);
        atk_object_add_relationship(accessible, ATK_RELATION_LABELLED_BY,
                                    gtk_widget_get_accessible(label.widget));
    }
}

GtkWidget* DesktopDialog::widget_of(HWND control) const {
    for (const Control& each : m_controls) {
        if (each.handle == control) {
            // The inner widget is preferred, so a combo answers with the combo and not its holder,
            // and a list with the tree and not its scroller.
            return each.focusable ? each.focusable : each.widget;
        }
    }
    return nullptr;
}

// NOLINTNEXTLINE(readability-function-size): nested five deep, matching handles up the tree
const DesktopDialog::Control* DesktopDialog::control_at(GtkWidget* widget) const {
    // Walks from the given widget up through its parents, so an inner part of a combo or tree
    // still finds its control; the walk stops at this dialog's window, and a tag naming no control
    // of this dialog is passed over.
    for (; widget; widget = gtk_widget_get_parent(widget)) {
        if (auto* handle = static_cast<HWND>(g_object_get_data(G_OBJECT(widget), kControlKey))) {
            for (const Control& control : m_controls) {
                if (control.handle == handle) {
                    return &control;
                }
            }
        }
        if (widget == m_window) {
            break;
        }
    }
    return nullptr;
}

void DesktopDialog::sync() {
    const std::optional<Snapshot> dialog = m_desktop.model->find_window(m_handle);
    if (!dialog) {
        return;
    }
    // Every widget change below happens with syncing set, so the signals it raises are not taken
    // as input.
    const Syncing syncing(m_desktop);
    const std::string title = to_utf8(text_of(*dialog));
    // The title is set only when it differs, so an unchanged caption costs nothing on each sync.
    if (g_strcmp0(gtk_window_get_title(window()), title.c_str()) != 0) {
        gtk_window_set_title(window(), title.c_str());
    }
    // Only the control that has just gained focus is told focus moved, so its selection is written
    // again even if the model's numbers are unchanged.
    const bool focusMoved = dialog->focus != m_focus;
    m_focus = dialog->focus;
    for (Control& control : m_controls) {
        if (const std::optional<Snapshot> window = m_desktop.model->find_window(control.handle)) {
            sync_control(control, *window, focusMoved && control.handle == m_focus);
        }
    }
    // The focus is where the model has it, when that control can take it.
    if (GtkWidget* focus = widget_of(m_focus)) {
        // Focus is grabbed only when it is elsewhere and the widget can take it; grabbing without
        // selecting keeps the model's selection instead of GTK's select-all on focus.
        if (gtk_window_get_focus(window()) != focus && gtk_widget_is_sensitive(focus) &&
            gtk_widget_get_visible(focus)) {
            if (GTK_IS_ENTRY(focus)) {
                gtk_entry_grab_focus_without_selecting(GTK_ENTRY(focus));
            } else {
                gtk_widget_grab_focus(focus);
            }
        }
    }
}

// NOLINTNEXTLINE(readability-function-size): nested five deep to refill a combo box's items
void DesktopDialog::sync_control(Control& control, const Snapshot& window, bool focusMoved) {
    // Both widget and focusable get the flag: show_all made the inner widget visible on its own,
    // and sync checks that widget's own visibility before giving it focus.
    gtk_widget_set_visible(control.widget, window.visible());
    if (control.focusable) {
        gtk_widget_set_visible(control.focusable, window.visible());
    }
    gtk_widget_set_sensitive(control.widget, window.enabled());
    const std::string_view text = text_of(window);
    switch (control.windowClass) {
    case WindowClass::edit:
        sync_edit(control, window, focusMoved);
        break;
    case WindowClass::button: {
        // A fresh control always gets its label, even when the cached empty text already equals
        // the model's.
        if (control.fresh || control.shownText != text) {
            control.shownText = std::string(text);
            gtk_button_set_label(GTK_BUTTON(control.widget), to_mnemonic(text).c_str());
        }
        GtkStyleContext* style = gtk_widget_get_style_context(control.widget);
        // The model's default button is drawn as GTK's suggested action; the class is removed
        // again when the default moves elsewhere.
        if (window.default_button()) {
            gtk_style_context_add_class(style, GTK_STYLE_CLASS_SUGGESTED_ACTION);
        } else {
            gtk_style_context_remove_class(style, GTK_STYLE_CLASS_SUGGESTED_ACTION);
        }
        break;
    }
    case WindowClass::combo_box: {
        GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(control.focusable);
        gtk_widget_set_sensitive(control.focusable, window.enabled());
        std::vector<std::string> items = m_desktop.model->items(window);
        // Items are rebuilt only when they differ from those last shown, so an open or scrolled
        // combo is left alone otherwise.
        if (control.fresh || control.items != items) {
            gtk_combo_box_text_remove_all(combo);
            for (const std::string& item : items) {
                gtk_combo_box_text_append_text(combo, to_utf8(item).c_str());
            }
            control.items = std::move(items);
        }
        // The active item is written only when it differs; a selection of -1 leaves no item
        // active, as GTK takes it, and the changed signal this raises is ignored while syncing.
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != window.selection) {
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), window.selection);
        }
        break;
    }
    case WindowClass::list_view:
        gtk_widget_set_sensitive(control.focusable, window.enabled());
        sync_list(control, window);
        break;
    default:
        if (control.fresh || control.shownText != text) {
            control.shownText = std::string(text);
            gtk_label_set_text_with_mnemonic(GTK_LABEL(control.widget), to_mnemonic(text).c_str());
        }
        break;
    }
    // From here on, the caches decide what is rewritten.
    control.fresh = false;
}

void DesktopDialog::sync_edit(Control& control, const Snapshot& window, bool focusMoved) {
    GtkEditable* editable = GTK_EDITABLE(control.widget);
    GtkEntryBuffer* buffer = gtk_entry_get_buffer(GTK_ENTRY(control.widget));
    user::Text shown;
    // Converted into a user::Text so the password's plain text sits in memory that is wiped
    // afterwards.
    to_utf8(text_of(window), shown);
    bool changed = false;
    if (std::strcmp(gtk_entry_buffer_get_text(buffer), shown.c_str()) != 0) {
        // Through the buffer, so a password goes straight into its wiped memory.
        gtk_entry_buffer_set_text(buffer, shown.c_str(), -1);
        changed = true;
    }
    // Read-only is applied again at each sync, since the model may change the style after the
    // entry was built.
    gtk_editable_set_editable(editable, (window.style & ES_READONLY) == 0);
    // The selection is rewritten only when the text changed, focus arrived, the control is new, or
    // the model's selection differs from what was last shown; otherwise the person's caret stays
    // where it is.
    if (changed || focusMoved || control.fresh || control.selStart != window.selStart ||
        control.selEnd != window.selEnd) {
        control.selStart = window.selStart;
        control.selEnd = window.selEnd;
        // The model's selection is in bytes of its text; character_position turns each end into
        // the entry's character offset.
        gtk_editable_select_region(
            editable, static_cast<gint>(character_position(text_of(window), window.selStart)),
            static_cast<gint>(character_position(text_of(window), window.selEnd)));
    }
}

void DesktopDialog::sync_list(Control& control, const Snapshot& window) {
    GtkTreeView* tree = GTK_TREE_VIEW(control.focusable);
    const std::vector<ListHeading> headings = m_desktop.model->columns(window);
    const std::string columns = joined_columns(headings);
    // A change in headings rebuilds columns and store together, since the store's column count
    // follows the headings.
    if (control.fresh || control.columns != columns) {
        control.columns = columns;
        while (GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, 0)) {
            gtk_tree_view_remove_column(tree, column);
        }
        // One more column than shown: each row's whole text, as its tooltip.
        const auto count = static_cast<gint>(headings.size() + 1);
        std::vector<GType> types(static_cast<std::size_t>(count), G_TYPE_STRING);
        if (control.store) {
            // The tree view keeps its own reference to the old store until set_model replaces it;
            // this drops only the control's.
            g_object_unref(control.store);
        }
        control.store = gtk_list_store_newv(count, types.data());
        gtk_tree_view_set_model(tree, GTK_TREE_MODEL(control.store));
        for (gint i = 0; i < static_cast<gint>(headings.size()); ++i) {
            const ListHeading& heading = headings[static_cast<std::size_t>(i)];
            GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
            GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes(
                to_utf8(heading.heading).c_str(), renderer, "text", i, nullptr);
            gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
            gtk_tree_view_column_set_fixed_width(column, scaled(m_desktop.scale, heading.width));
            gtk_tree_view_column_set_resizable(column, TRUE);
            // A value longer than its column ends in an ellipsis; the tooltip holds it whole.
            g_object_set(renderer, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
            gtk_tree_view_append_column(tree, column);
        }
        gtk_tree_view_set_tooltip_column(tree, count - 1);
        control.rows.clear();
        // The new store is empty, so clearing the cached rows and marking the control fresh forces
        // the rows below to be filled again.
        control.fresh = true;
    }
    std::vector<std::vector<std::string>> rows = m_desktop.model->rows(window);
    if (control.fresh || control.rows != rows) {
        gtk_list_store_clear(control.store);
        // Cells beyond the headings are dropped and missing ones stay unset; the tooltip column
        // sits at index count.
        const auto count = static_cast<gint>(headings.size());
        for (const std::vector<std::string>& row : rows) {
            GtkTreeIter iter;
            gtk_list_store_append(control.store, &iter);
            std::string whole;
            for (gint i = 0; i < count && i < static_cast<gint>(row.size()); ++i) {
                const std::string cell = to_utf8(row[static_cast<std::size_t>(i)]);
                gtk_list_store_set(control.store, &iter, i, cell.c_str(), -1);
                // The cells are joined one per line for the tooltip: row {"a", "b&c"} gives
                // "a\nb&c".
                whole += (whole.empty() ? "" : "\n") + cell;
            }
            std::unique_ptr<gchar, decltype(&g_free)> markup(
                g_markup_escape_text(whole.c_str(), -1), g_free);
            gtk_list_store_set(control.store, &iter, count, markup.get(), -1);
        }
        control.rows = std::move(rows);
    }
}

void DesktopDialog::set_busy(bool busy) {
    GdkWindow* surface = gtk_widget_get_window(m_window);
    // Before the window is realized there is no GdkWindow to give a cursor to.
    if (!surface) {
        return;
    }
    GdkCursor* cursor =
        busy ? gdk_cursor_new_from_name(gtk_widget_get_display(m_window), "wait") : nullptr;
    // A null cursor returns the window to the cursor it inherits; the window keeps its own
    // reference, so ours is dropped.
    gdk_window_set_cursor(surface, cursor);
    if (cursor) {
        g_object_unref(cursor);
    }
}

void DesktopDialog::push_selection(HWND edit, int widen) {
    GtkWidget* widget = widget_of(edit);
    const std::optional<Snapshot> window = m_desktop.model->find_window(edit);
    if (!widget || !GTK_IS_ENTRY(widget) || !window) {
        return;
    }
    gint start = 0;
    gint end = 0;
    // With no selection the caret gives an empty range, widened by one character when asked: caret
    // 3 with widen -1 gives 2 to 3, with widen 1 gives 3 to 4, and caret 0 with widen -1 stays 0
    // to 0.
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(widget), &start, &end)) {
        start = end = gtk_editable_get_position(GTK_EDITABLE(widget));
        // The character a Backspace or Delete takes, whole: one character of the entry may
        // be two bytes of the model.
        start = widen < 0 ? std::max(0, start - 1) : start;
        end = widen > 0 ? end + 1 : end;
    }
    // Character offsets become byte offsets of the model's text, the reverse of what sync_edit
    // does.
    const std::size_t byteStart = byte_position(text_of(*window), static_cast<std::size_t>(start));
    const std::size_t byteEnd = byte_position(text_of(*window), static_cast<std::size_t>(end));
    // Recording the bytes as already shown keeps the next sync from writing the same selection
    // back and moving the caret.
    for (Control& control : m_controls) {
        if (control.handle == edit) {
            control.selStart = byteStart;
            control.selEnd = byteEnd;
        }
    }
    m_desktop.model->send_message(edit, EM_SETSEL, byteStart, static_cast<LPARAM>(byteEnd));
}

// Keys as the dialog manager takes them; the rest goes on to the focused widget.
// NOLINTNEXTLINE(readability-function-size): long, one case per key, flat
gboolean DesktopDialog::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<DesktopDialog*>(data);
    const Model& model = *self->m_desktop.model;
    // While a message box is open, or another dialog is active, every key is used up here so none
    // reaches this window's widgets.
    if (model.message_box_open() || model.active_dialog() != self->m_handle) {
        return TRUE;
    }
    const std::optional<Snapshot> dialog = model.find_window(self->m_handle);
    const std::optional<Snapshot> focus = dialog ? model.find_window(dialog->focus) : std::nullopt;
    const WindowClass focusClass = focus ? focus->windowClass : WindowClass::dialog;
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    using user::Key;
    // Returning TRUE from the toplevel's handler keeps the key from the focused widget; FALSE lets
    // GTK deliver it as usual.
    switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_KP_Tab:
    // Shift+Tab arrives as ISO_Left_Tab, with or without the Shift bit set.
    case GDK_KEY_ISO_Left_Tab:
        model.press_key((event->keyval == GDK_KEY_ISO_Left_Tab || (modifiers & GDK_SHIFT_MASK))
                            ? Key::shift_tab
                            : Key::tab,
                        0);
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        model.press_key(Key::enter, 0);
        return TRUE;
    case GDK_KEY_Escape:
        model.press_key(Key::escape, 0);
        return TRUE;
    case GDK_KEY_F1:
        model.press_key(Key::f1, 0);
        return TRUE;
    case GDK_KEY_Menu:
        model.right_click(focus ? std::optional<int>(focus->id) : std::nullopt);
        return TRUE;
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
        // A focused list keeps Up and Down to move its own selection; elsewhere they go to the
        // model.
        if (focusClass == WindowClass::list_view) {
            return FALSE;
        }
        model.press_key(
            event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up ? Key::up : Key::down, 0);
        return TRUE;
    case GDK_KEY_Left:
    case GDK_KEY_Right:
        // Left and Right are left to an edit for its caret and to a list; on other controls they
        // do nothing.
        return focusClass == WindowClass::edit || focusClass == WindowClass::list_view ? FALSE
                                                                                       : TRUE;
    default:
        break;
    }
    // Alt alone with an ASCII letter or digit is an access key; the letter is lowercased first, so
    // Alt+Shift-free uppercase keyvals match too.
    if (modifiers == GDK_MOD1_MASK) {
        const gunichar letter = gdk_keyval_to_unicode(gdk_keyval_to_lower(event->keyval));
        if (letter > 0 && letter < 0x80 && g_ascii_isalnum(static_cast<gchar>(letter))) {
            model.press_key(Key::alt_letter, static_cast<char>(letter));
            return TRUE;
        }
    }
    // Space on a button goes through the model, so GTK does not activate the button itself.
    if (event->keyval == GDK_KEY_space && modifiers == 0 && focusClass == WindowClass::button) {
        model.press_key(Key::space, 0);
        return TRUE;
    }
    if (focusClass == WindowClass::edit) {
        for (const Control& control : self->m_controls) {
            if (control.handle == focus->handle) {
                return self->key_for_edit(control, event) ? TRUE : FALSE;
            }
        }
    }
    // Anything left, such as keys for a combo or list, is handled by GTK.
    return FALSE;
}

// Typing in an edit: one keystroke of the person's at a time, through the model, which
// keeps the limit and tells the dialog; the widget then shows what the model holds.
bool DesktopDialog::key_for_edit(const Control& edit, GdkEventKey* event) {
    const Model& model = *m_desktop.model;
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    // Keys with Ctrl, Alt or Super go on to the entry; what they change reaches the model through
    // the insert and delete signals.
    if (modifiers & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) {
        return false; // clipboard keys and the like: the entry's own, caught as edits
    }
    switch (event->keyval) {
    case GDK_KEY_BackSpace:
        // The selection is widened first so the model erases the one character before or after the
        // caret when nothing is selected.
        push_selection(edit.handle, -1);
        model.erase_text(edit.id, false);
        return true;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
        push_selection(edit.handle, 1);
        model.erase_text(edit.id, true);
        return true;
    default:
        break;
    }
    const gunichar character = gdk_keyval_to_unicode(event->keyval);
    // gdk_keyval_to_unicode gives 0 for keys with no character, so those and other control
    // characters and DEL go on to the entry unchanged.
    if (character < 0x20 || character == 0x7F) {
        return false;
    }
    std::array<char, 8> utf8{};
    // g_unichar_to_utf8 writes at most six bytes, so eight is enough.
    const auto length = static_cast<std::size_t>(g_unichar_to_utf8(character, utf8.data()));
    user::Text typed; // it may be part of a password
    const bool held = to_ansi({utf8.data(), length}, typed);
    // The UTF-8 copy may hold a password character, so it is wiped as soon as the converted form
    // exists.
    explicit_bzero(utf8.data(), utf8.size());
    if (!held) {
        // The model's code page has no such character.
        gdk_display_beep(gtk_widget_get_display(m_window));
        // The key is used up even when refused, so the entry does not insert it either.
        return true;
    }
    // The model learns where the caret is before typing, so the character replaces any selection
    // there.
    push_selection(edit.handle);
    const std::optional<Snapshot> window = model.find_window(edit.handle);
    // A double-byte character goes in whole or not at all (the model itself answers a
    // single byte beyond its limit).
    if (typed.size() > 1 && window && !fit_to_room(*window, typed)) {
        gdk_display_beep(gtk_widget_get_display(m_window));
        return true;
    }
    model.type_text(edit.id, typed);
    return true;
}

bool DesktopDialog::pointer_event(GdkEvent* event) {
    // The event is handled only while this dialog is active and no message box is open; otherwise
    // GTK delivers it normally.
    DesktopDialog* self = this;
    const Model& model = *self->m_desktop.model;
    if (model.message_box_open() || model.active_dialog() != self->m_handle) {
        return false;
    }
    if (event->type != GDK_MOTION_NOTIFY && event->type != GDK_BUTTON_PRESS) {
        return false;
    }
    gdouble rootX = 0;
    gdouble rootY = 0;
    gdk_event_get_root_coords(event, &rootX, &rootY);
    gint originX = 0;
    gint originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(self->m_window), &originX, &originY);
    GtkAllocation fixed;
    gtk_widget_get_allocation(self->m_fixed, &fixed);
    // Root coordinates minus the window origin and the content's offset give desktop pixels in the
    // client area, divided by the scale to give model pixels: root x 300, origin 100, fixed x 20
    // at scale 1.5 gives 120.
    const double x = (rootX - originX - fixed.x) / self->m_desktop.scale;
    const double y = (rootY - originY - fixed.y) / self->m_desktop.scale;
    const bool inside = rootX - originX >= fixed.x && rootY - originY >= fixed.y &&
                        rootX - originX < fixed.x + fixed.width &&
                        rootY - originY < fixed.y + fixed.height;
    // Events over the title bar or outside the content area are left to GTK.
    if (!inside) {
        return false;
    }
    // Every motion over the dialog reaches the model at its client pixel; the model gives
    // it to the control under it or to the dialog.
    model.move_mouse(static_cast<int>(x), static_cast<int>(y));
    if (event->type == GDK_MOTION_NOTIFY) {
        // Motion is passed on as well, so GTK's own hover effects still work.
        return false;
    }
    const Control* control = self->control_at(gtk_get_event_widget(event));
    if (event->button.button == GDK_BUTTON_SECONDARY) {
        model.right_click(control ? std::optional<int>(control->id) : std::nullopt);
        // The secondary click is used up, so GTK shows no menu of its own.
        return true; // the model decides which menu, if any
    }
    // Buttons are left out because on_clicked reports their clicks; a click elsewhere tells the
    // model and still goes on to GTK, which moves focus and the caret.
    if (event->button.button == GDK_BUTTON_PRIMARY && control &&
        control->windowClass != WindowClass::button) {
        const std::optional<Snapshot> window = model.find_window(control->handle);
        if (window && window->enabled() && window->visible()) {
            model.click(control->id);
        }
    }
    return false;
}

gboolean DesktopDialog::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<DesktopDialog*>(data);
    if (!self->m_desktop.model->message_box_open() &&
        self->m_desktop.model->active_dialog() == self->m_handle) {
        self->m_desktop.model->press_close();
    }
    // Closing never destroys the window directly: the model decides, and only while this dialog is
    // active and no message box is open.
    return TRUE; // the window goes when the model ends the dialog
}

void DesktopDialog::on_clicked(GtkButton* button, gpointer data) {
    auto* self = static_cast<DesktopDialog*>(data);
    // Clicks raised while widgets are being synced are not input.
    if (self->m_desktop.syncing) {
        return;
    }
    if (const Control* control = self->control_at(GTK_WIDGET(button))) {
        self->m_desktop.model->click(control->id);
    }
}

void DesktopDialog::on_help(GtkButton*, gpointer data) {
    auto* self = static_cast<DesktopDialog*>(data);
    // The help button does nothing while a message box is open.
    if (!self->m_desktop.model->message_box_open()) {
        self->m_desktop.model->press_help();
    }
}

void DesktopDialog::on_combo_changed(GtkComboBox* combo, gpointer data) {
    auto* self = static_cast<DesktopDialog*>(data);
    if (self->m_desktop.syncing) {
        return;
    }
    if (const Control* control = self->control_at(GTK_WIDGET(combo))) {
        const gint index = gtk_combo_box_get_active(combo);
        // An index of -1 means nothing is active, which is not a choice.
        if (index >= 0) {
            self->m_desktop.model->choose_item(control->id, index);
        }
    }
}

// What reaches an entry other than by a keystroke (a paste, an input method, a drop) is
// given to the model as one insertion; the entry itself changes only when synced.
void DesktopDialog::on_insert_text(GtkEditable* editable, gchar* text, gint length, gint*,
                                   gpointer data) {
    auto* self = static_cast<DesktopDialog*>(data);
    if (self->m_desktop.syncing) {
        return;
    }
    // The entry itself never takes the text; it appears only when sync writes the model's text
    // back.
    g_signal_stop_emission_by_name(editable, "insert-text");
    const Control* control = self->control_at(GTK_WIDGET(editable));
    if (!control) {
        return;
    }
    const std::string_view utf8(text,
                                length < 0 ? std::strlen(text) : static_cast<std::size_t>(length));
    user::Text pasted; // it may be a password
    // When the model's code page cannot hold the text, nothing is inserted and the desktop beeps.
    if (!to_ansi(utf8, pasted)) {
        gdk_display_beep(gtk_widget_get_display(GTK_WIDGET(editable)));
        return;
    }
    // The entry's selection goes to the model first, so the insertion replaces it; the position
    // GTK suggests is not used.
    self->push_selection(control->handle);
    const std::optional<Snapshot> window = self->m_desktop.model->find_window(control->handle);
    if (window) {
        fit_to_room(*window, pasted); // what is cut is never half a character
    }
    self->m_desktop.model->paste_text(control->id, pasted);
}

void DesktopDialog::on_delete_text(GtkEditable* editable, gint start, gint end, gpointer data) {
    auto* self = static_cast<DesktopDialog*>(data);
    if (self->m_desktop.syncing) {
        return;
    }
    // As with insertion, the entry keeps its text; the model erases and sync shows the result.
    g_signal_stop_emission_by_name(editable, "delete-text");
    const Control* control = self->control_at(GTK_WIDGET(editable));
    if (!control || start == end) {
        return;
    }
    const std::optional<Snapshot> window = self->m_desktop.model->find_window(control->handle);
    if (!window) {
        return;
    }
    const std::string_view text = text_of(*window);
    const std::size_t byteStart = byte_position(text, static_cast<std::size_t>(start));
    // A negative end means through the end of the text, so it maps to the text's full byte length.
    const std::size_t byteEnd =
        end < 0 ? text.size() : byte_position(text, static_cast<std::size_t>(end));
    // The deleted range becomes the model's selection, and erasing that selection removes exactly
    // those characters.
    self->m_desktop.model->send_message(control->handle, EM_SETSEL, byteStart,
                                        static_cast<LPARAM>(byteEnd));
    self->m_desktop.model->erase_text(control->id, false);
}

} // namespace vorn::views::gtk
