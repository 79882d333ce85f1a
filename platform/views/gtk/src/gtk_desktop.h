// The desktop view's parts: one native window per open dialog, built from the model's
// controls and brought up to date with the model after every input.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The model's names first: GLib's TRUE and FALSE are macros that would rewrite them.
#include "model.h"
#include "text_codec.h"
#include "user/view.h"

#include <gtk/gtk.h>

namespace vorn::views::gtk {

// What every part of the view shares.
struct Desktop {
    const Model* model = nullptr;
    // Desktop pixels per model pixel: the desktop's text scale.
    double scale = 1.0;
    // Set while widgets are being brought up to date, so their signals are not input.
    bool syncing = false;
};

// The native window of one model dialog.
class DesktopDialog {
public:
    DesktopDialog(Desktop& desktop, HWND dialog, GtkWindow* owner);
    ~DesktopDialog();
    DesktopDialog(const DesktopDialog&) = delete;
    DesktopDialog& operator=(const DesktopDialog&) = delete;

    HWND handle() const { return m_handle; }
    GtkWindow* window() const { return GTK_WINDOW(m_window); }
    // The widgets show what the model holds now.
    void sync();
    void set_busy(bool busy);
    // The edit's selection in the widget, told to the model before input acts on it.
    // The entry's selection to the model; widen takes the character before (-1) or after
    // (1) the caret when nothing is selected.
    void push_selection(HWND edit, int widen = 0);
    // A pointer event on this dialog's window, before GTK delivers it: motion reaches the
    // model, a click tells the model which control it is on. True: the event is used up.
    bool pointer_event(GdkEvent* event);
    // The widget of a control, null when there is none.
    GtkWidget* widget_of(HWND control) const;

private:
    struct Control {
        HWND handle = nullptr;
        int id = 0;
        user::WindowClass windowClass = user::WindowClass::static_text;
        GtkWidget* widget = nullptr; // what is placed and greyed
        GtkWidget* focusable = nullptr;
        GtkListStore* store = nullptr;
        // What was last shown, so a person's caret or scrolling is left alone while the
        // model has not changed.
        std::size_t selStart = 0;
        std::size_t selEnd = 0;
        std::vector<std::string> items;
        std::vector<std::vector<std::string>> rows;
        std::string columns;
        std::string shownText; // never a password's
        bool fresh = true;
    };

    void build(const Snapshot& dialog);
    GtkWidget* make_control(Control& control, const Snapshot& window);
    void name_controls(const Snapshot& dialog);
    void sync_control(Control& control, const Snapshot& window, bool focusMoved);
    void sync_edit(Control& control, const Snapshot& window, bool focusMoved);
    void sync_list(Control& control, const Snapshot& window);
    const Control* control_at(GtkWidget* widget) const;

    static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_clicked(GtkButton* button, gpointer self);
    static void on_help(GtkButton* button, gpointer self);
    static void on_combo_changed(GtkComboBox* combo, gpointer self);
    static void on_insert_text(GtkEditable* editable, gchar* text, gint length, gint* position,
                               gpointer self);
    static void on_delete_text(GtkEditable* editable, gint start, gint end, gpointer self);

    bool key_for_edit(const Control& edit, GdkEventKey* event);

    Desktop& m_desktop;
    HWND m_handle;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_fixed = nullptr;
    std::vector<Control> m_controls;
    HWND m_focus = nullptr; // the model's focus as last shown
};

// X11 window managers keep a window above others on request; Wayland has no such request,
// so no window there claims to stay on top.
bool can_keep_above(GtkWidget* window);

// Centred on the screen that holds the pointer. GTK asks the pointer where that is: on a
// desktop without one (a Wayland compositor with no pointer) the desktop places it.
void center_on_screen(GtkWindow* window);

// Opens the desktop's file chooser on the model's file dialog; the answer as the model
// takes it (Windows form where a drive holds it), nothing when cancelled.
std::optional<std::string> run_file_chooser(Desktop& desktop, const user::FileDialogInfo& info,
                                            GtkWindow* owner);

} // namespace vorn::views::gtk
