// The desktop view: every dialog of the process as a native GTK 3 window. The window
// model is the truth: widgets show what it holds, and a person's input goes to it as
// the input the dialog manager knows, never straight into a widget.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "gtk_desktop.h"
#include "text_codec.h"
#include "view_table.h"
#include "views/gtk_settings_backend.h"

namespace vorn::views::gtk {

namespace {

using user::WindowClass;

// Widgets the size of the template: the template font's size, with the padding that
// the desktop's theme would add taken away so a control fits its place.
constexpr const char* kStyle = R"(
.vorn-dialog, .vorn-dialog * { font-size: 8pt; }
.vorn-dialog entry { min-height: 0; padding: 0 3px; }
.vorn-dialog button { min-height: 0; min-width: 0; padding: 0 4px; }
.vorn-dialog headerbar { min-height: 0; padding: 2px 6px; }
.vorn-dialog headerbar button { padding: 2px; }
.vorn-dialog combobox button { min-height: 0; padding: 0 4px; }
.vorn-dialog treeview { padding: 0 3px; }
)";

// The desktop's icon for a message box's, by the icon theme's names.
const char* icon_name(user::MessageBoxIcon icon) {
    switch (icon) {
    case user::MessageBoxIcon::error:
        return "dialog-error";
    case user::MessageBoxIcon::question:
        return "dialog-question";
    case user::MessageBoxIcon::warning:
        return "dialog-warning";
    case user::MessageBoxIcon::information:
        return "dialog-information";
    default:
        return nullptr;
    }
}

// A message box: its caption, text, icon and buttons, owned by its dialog.
struct Box {
    HWND handle = nullptr;
    GtkWidget* window = nullptr;
};

class GtkView final : public user::View {
public:
    explicit GtkView(const ModelAccess* model);
    ~GtkView() override;
    GtkView(const GtkView&) = delete;
    GtkView& operator=(const GtkView&) = delete;

    bool step() override;
    void dialog_opened(HWND dialog) override;
    void dialog_closed(HWND dialog, INT_PTR code) override;
    void focus_changed(HWND control) override {}
    void message_box_opened(const user::MessageBoxInfo& box) override;
    void beep(UINT type) override;
    void cursor_changed(bool wait) override;
    void help_shown(HWND window, UINT command, ULONG_PTR data) override;
    void menu_shown(HWND control) override;
    std::optional<std::string> choose_file(const user::FileDialogInfo& info) override;

private:
    void sync();
    void close_ended_boxes();
    void bury_closed();
    DesktopDialog* dialog_of(HWND handle);
    GtkWindow* top_window();
    GtkWindow* program_window();
    void edit_menu_action(HWND edit, const char* action);

    static void on_box_button(GtkButton* button, gpointer self);
    static gboolean on_box_close(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_box_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
    static void on_display_closed(GdkDisplay* display, gboolean error, gpointer self);
    static void on_event(GdkEvent* event, gpointer self);
    static void on_menu_item(GtkMenuItem* item, gpointer self);
    static void on_menu_gone(GtkMenuShell* menu, gpointer);

    Model m_model;
    Desktop m_desktop;
    std::vector<std::unique_ptr<DesktopDialog>> m_dialogs;
    // Closed dialogs, hidden at once and destroyed once no handler of theirs can be running.
    std::vector<std::unique_ptr<DesktopDialog>> m_closed;
    std::vector<Box> m_boxes;
    int m_depth = 0;                    // steps running, one inside the other
    GdkEvent* m_pointerEvent = nullptr; // the click being handled, for a menu it opens
    bool m_displayGone = false;
    bool m_busy = false;
};

GtkView::GtkView(const ModelAccess* model) : m_model(*model) {
    m_desktop.model = &m_model;
    GdkScreen* screen = gdk_screen_get_default();
    const double resolution = gdk_screen_get_resolution(screen);
    m_desktop.scale = resolution > 0 ? resolution / 96.0 : 1.0;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    g_signal_connect(gdk_display_get_default(), "closed", G_CALLBACK(on_display_closed), this);
    gdk_event_handler_set(on_event, this, nullptr);
}

// Every event passes here first, so pointer motion over a dialog reaches the model
// whichever widget lies under it.
// NOLINTNEXTLINE(readability-function-size): nested five deep to hand a dialog its pointer
void GtkView::on_event(GdkEvent* event, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    if (event->type == GDK_MOTION_NOTIFY || event->type == GDK_BUTTON_PRESS) {
        GtkWidget* widget = gtk_get_event_widget(event);
        GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
        for (auto& dialog : self->m_dialogs) {
            if (GTK_WIDGET(dialog->window()) == top) {
                self->m_pointerEvent = event;
                const bool used = dialog->pointer_event(event);
                self->m_pointerEvent = nullptr;
                if (used) {
                    return;
                }
                break;
            }
        }
    }
    gtk_main_do_event(event);
}

GtkView::~GtkView() {
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
    g_signal_handlers_disconnect_by_data(gdk_display_get_default(), this);
    for (Box& box : m_boxes) {
        gtk_widget_destroy(box.window);
    }
    m_closed.clear();
    m_dialogs.clear();
    if (!m_displayGone) {
        gdk_display_flush(gdk_display_get_default());
    }
}

void GtkView::on_display_closed(GdkDisplay*, gboolean, gpointer self) {
    static_cast<GtkView*>(self)->m_displayGone = true;
}

DesktopDialog* GtkView::dialog_of(HWND handle) {
    for (auto& dialog : m_dialogs) {
        if (dialog->handle() == handle) {
            return dialog.get();
        }
    }
    return nullptr;
}

GtkWindow* GtkView::top_window() {
    if (!m_boxes.empty()) {
        return GTK_WINDOW(m_boxes.back().window);
    }
    // Before any dialog (the key file dialog comes first): the program's own window.
    return m_dialogs.empty() ? program_window() : m_dialogs.back()->window();
}

// A dialog that names no owner belongs to the thread's active window: in a program with
// a window of its own (vornconfig's main window), that window, so the dialog is placed
// over it and stays with it. The active one first, else the one shown.
GtkWindow* GtkView::program_window() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* shown = nullptr;
    GtkWindow* active = nullptr;
    for (GList* item = toplevels; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        const bool ours =
            std::any_of(m_dialogs.begin(), m_dialogs.end(),
                        [window](const auto& dialog) { return dialog->window() == window; });
        if (ours || !gtk_widget_get_visible(GTK_WIDGET(window)) ||
            gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
            gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_NORMAL) {
            continue;
        }
        shown = shown ? shown : window;
        active = gtk_window_is_active(window) ? window : active;
    }
    g_list_free(toplevels);
    return active ? active : shown;
}

void GtkView::sync() {
    for (auto& dialog : m_dialogs) {
        dialog->sync();
    }
}

void GtkView::close_ended_boxes() {
    const Model& model = *m_desktop.model;
    for (auto it = m_boxes.begin(); it != m_boxes.end();) {
        const std::optional<Snapshot> window = model.find_window(it->handle);
        if (!window || window->ended) {
            gtk_widget_destroy(it->window);
            it = m_boxes.erase(it);
        } else {
            ++it;
        }
    }
}

void GtkView::bury_closed() {
    if (m_depth == 0) {
        m_closed.clear();
    }
}

bool GtkView::step() {
    if (m_displayGone) {
        return false;
    }
    bury_closed();
    sync();
    ++m_depth;
    gtk_main_iteration_do(TRUE);
    --m_depth;
    close_ended_boxes();
    sync();
    return !m_displayGone;
}

void GtkView::dialog_opened(HWND dialog) {
    const std::optional<Snapshot> window = m_desktop.model->find_window(dialog);
    const std::optional<Snapshot> owner =
        window ? m_desktop.model->find_window(window->owner) : std::nullopt;
    DesktopDialog* ownerDialog = owner ? dialog_of(owner->handle) : nullptr;
    bury_closed();
    GtkWindow* ownerWindow = ownerDialog ? ownerDialog->window() : program_window();
    m_dialogs.push_back(std::make_unique<DesktopDialog>(m_desktop, dialog, ownerWindow));
    if (m_busy) {
        m_dialogs.back()->set_busy(true);
    }
}

void GtkView::dialog_closed(HWND dialog, INT_PTR) {
    for (auto it = m_dialogs.begin(); it != m_dialogs.end(); ++it) {
        if ((*it)->handle() == dialog) {
            gtk_widget_hide(GTK_WIDGET((*it)->window()));
            m_closed.push_back(std::move(*it));
            m_dialogs.erase(it);
            break;
        }
    }
    bury_closed();
    if (!m_displayGone) {
        // The window goes now, not at the next input: the program may go on for a while.
        gdk_display_flush(gdk_display_get_default());
    }
}

// NOLINTNEXTLINE(readability-function-size): long: caption, icon, text and buttons of one window
void GtkView::message_box_opened(const user::MessageBoxInfo& info) {
    const HWND handle = m_desktop.model->innermost_modal();
    const char* icon = icon_name(info.description.icon);
    GtkWindow* owner = nullptr;
    if (const std::optional<Snapshot> ownerWindow = m_desktop.model->find_window(info.owner)) {
        if (DesktopDialog* dialog = dialog_of(ownerWindow->handle)) {
            owner = dialog->window();
        }
    }
    GtkWidget* box = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "vorn-box");
    gtk_window_set_type_hint(GTK_WINDOW(box), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
    gtk_window_set_modal(GTK_WINDOW(box), TRUE);
    if (owner) {
        gtk_window_set_transient_for(GTK_WINDOW(box), owner);
        gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        center_on_screen(GTK_WINDOW(box));
    }
    if ((info.description.systemModal || !owner) && can_keep_above(box)) {
        gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    }
    const std::string caption = to_utf8(info.caption);
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), caption.c_str());
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), ":close");
    gtk_window_set_titlebar(GTK_WINDOW(box), bar);
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());

    GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(layout), 12);
    GtkWidget* message = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    if (icon) {
        GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
        gtk_widget_set_valign(image, GTK_ALIGN_START);
        gtk_box_pack_start(GTK_BOX(message), image, FALSE, FALSE, 0);
    }
    GtkWidget* text = gtk_label_new(to_utf8(info.text).c_str());
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 50);
    gtk_label_set_xalign(GTK_LABEL(text), 0.0F);
    gtk_label_set_selectable(GTK_LABEL(text), FALSE);
    gtk_box_pack_start(GTK_BOX(message), text, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(layout), message, TRUE, TRUE, 0);

    GtkWidget* row = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(row), GTK_BUTTONBOX_CENTER);
    gtk_box_set_spacing(GTK_BOX(row), 8);
    const user::MessageBoxDescription& description = info.description;
    GtkWidget* focused = nullptr;
    for (int i = 0; i < description.buttonCount; ++i) {
        const user::MessageBoxButton& choice = description.buttons[i];
        GtkWidget* button = gtk_button_new_with_mnemonic(to_mnemonic(choice.text).c_str());
        gtk_widget_set_size_request(button, 80, -1);
        g_object_set_data(G_OBJECT(button), "vorn-answer", GINT_TO_POINTER(choice.answer));
        g_signal_connect(button, "clicked", G_CALLBACK(on_box_button), this);
        gtk_container_add(GTK_CONTAINER(row), button);
        focused = i == description.defaultButton ? button : focused;
    }
    gtk_box_pack_start(GTK_BOX(layout), row, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(box), layout);
    g_signal_connect(box, "delete-event", G_CALLBACK(on_box_close), this);
    g_signal_connect(box, "key-press-event", G_CALLBACK(on_box_key), this);
    m_boxes.push_back({handle, box});
    gtk_widget_show_all(box);
    gtk_widget_grab_focus(focused);
    gtk_window_present(GTK_WINDOW(box));
}

void GtkView::on_box_button(GtkButton* button, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    if (self->m_desktop.model->message_box_open()) {
        self->m_desktop.model->answer_message_box(
            GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "vorn-answer")));
    }
}

// The box's close button: as Escape.
gboolean GtkView::on_box_close(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    if (self->m_desktop.model->message_box_open()) {
        self->m_desktop.model->press_key(user::Key::escape, 0);
    }
    return TRUE;
}

gboolean GtkView::on_box_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    const Model& model = *self->m_desktop.model;
    switch (event->keyval) {
    case GDK_KEY_Escape:
        model.press_key(user::Key::escape, 0);
        return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
        // Enter presses the focused button, as on the dialog.
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(self->m_boxes.back().window));
        if (focus && GTK_IS_BUTTON(focus)) {
            return FALSE;
        }
        model.press_key(user::Key::enter, 0);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void GtkView::beep(UINT) {
    if (!m_displayGone) {
        gdk_display_beep(gdk_display_get_default());
    }
}

void GtkView::cursor_changed(bool wait) {
    m_busy = wait;
    if (m_displayGone) {
        return;
    }
    for (auto& dialog : m_dialogs) {
        dialog->set_busy(wait);
    }
    // The work that follows blocks this thread: the cursor must change now.
    gdk_display_flush(gdk_display_get_default());
}

void GtkView::help_shown(HWND, UINT, ULONG_PTR) {
    GtkWidget* note =
        gtk_message_dialog_new(top_window(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                               GTK_BUTTONS_CLOSE, "No help file is installed for this dialog.");
    gtk_window_set_title(GTK_WINDOW(note), "Help");
    g_signal_connect(note, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show_all(note);
}

// The edit's own menu, each entry acting through the model as the keys would.
void GtkView::menu_shown(HWND control) {
    const std::optional<Snapshot> edit = m_desktop.model->find_window(control);
    if (!edit || edit->windowClass != WindowClass::edit) {
        return;
    }
    const HWND dialogHandle = edit->parent;
    DesktopDialog* dialog = dialog_of(dialogHandle);
    if (!dialog) {
        return;
    }
    const bool hasSelection = edit->selStart != edit->selEnd;
    const bool writable = edit->enabled() && !(edit->style & ES_READONLY);
    struct Entry {
        const char* label;
        const char* action;
        bool enabled;
    };
    const Entry entries[] = {
        {"Cu_t", "cut", writable && hasSelection && !edit->password()},
        {"_Copy", "copy", hasSelection && !edit->password()},
        {"_Paste", "paste", writable},
        {"_Delete", "delete", writable && hasSelection},
        {nullptr, nullptr, false},
        {"Select _All", "select-all", edit->textLength > 0},
    };
    GtkWidget* menu = gtk_menu_new();
    for (const Entry& entry : entries) {
        GtkWidget* item = entry.label ? gtk_menu_item_new_with_mnemonic(entry.label)
                                      : gtk_separator_menu_item_new();
        gtk_widget_set_sensitive(item, entry.label ? entry.enabled : FALSE);
        if (entry.action) {
            g_object_set_data(G_OBJECT(item), "vorn-action", const_cast<char*>(entry.action));
            g_object_set_data(G_OBJECT(item), "vorn-edit", control);
            g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), this);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_menu_attach_to_widget(GTK_MENU(menu), dialog->widget_of(control), nullptr);
    g_signal_connect(menu, "deactivate", G_CALLBACK(on_menu_gone), nullptr);
    gtk_widget_show_all(menu);
    if (m_pointerEvent && m_pointerEvent->type == GDK_BUTTON_PRESS) {
        gtk_menu_popup_at_pointer(GTK_MENU(menu), m_pointerEvent);
    } else {
        // From the keyboard: under the edit.
        gtk_menu_popup_at_widget(GTK_MENU(menu), dialog->widget_of(control), GDK_GRAVITY_SOUTH_WEST,
                                 GDK_GRAVITY_NORTH_WEST, nullptr);
    }
}

void GtkView::on_menu_item(GtkMenuItem* item, gpointer self) {
    static_cast<GtkView*>(self)->edit_menu_action(
        static_cast<HWND>(g_object_get_data(G_OBJECT(item), "vorn-edit")),
        static_cast<const char*>(g_object_get_data(G_OBJECT(item), "vorn-action")));
}

// A menu is done with once it closes; it goes after its item's handler has run.
void GtkView::on_menu_gone(GtkMenuShell* menu, gpointer) {
    g_idle_add(
        [](gpointer widget) {
            gtk_widget_destroy(GTK_WIDGET(widget));
            return gboolean{G_SOURCE_REMOVE};
        },
        menu);
}

void GtkView::edit_menu_action(HWND handle, const char* action) {
    const Model& model = *m_desktop.model;
    const std::optional<Snapshot> edit = model.find_window(handle);
    if (!edit || model.message_box_open()) {
        return;
    }
    const int id = edit->id;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // A view of the model's text, never a copy: the field may be a password's.
    const std::string_view selected =
        text_of(*edit).substr(edit->selStart, edit->selEnd - edit->selStart);
    if (std::strcmp(action, "copy") == 0 || std::strcmp(action, "cut") == 0) {
        gtk_clipboard_set_text(clipboard, to_utf8(selected).c_str(), -1);
    }
    if (std::strcmp(action, "cut") == 0 || std::strcmp(action, "delete") == 0) {
        model.erase_text(id, false);
    } else if (std::strcmp(action, "paste") == 0) {
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        if (text) {
            user::Text ansi; // the field may be a password's
            if (to_ansi(text, ansi)) {
                model.paste_text(id, ansi);
            }
            explicit_bzero(text, std::strlen(text));
            g_free(text);
        }
    } else if (std::strcmp(action, "select-all") == 0) {
        model.send_message(handle, EM_SETSEL, 0, -1);
    }
    sync();
}

std::optional<std::string> GtkView::choose_file(const user::FileDialogInfo& info) {
    if (m_displayGone) {
        return std::nullopt;
    }
    return run_file_chooser(m_desktop, info, top_window());
}

} // namespace

} // namespace vorn::views::gtk

namespace {

// Starts GTK once per process and makes the view; false with why when the display cannot
// be opened.
vorn::user::View* start_view(const vorn::views::ModelAccess* model, char* why,
                             std::size_t whyCapacity) {
    static bool s_started = false;
    // A program with windows of its own (vornconfig's) has started GTK already.
    if (!s_started && gdk_display_get_default() == nullptr) {
        vorn::views::gtk::choose_settings_backend();
        // The process's locale is the program's business: GTK must not change it under
        // the model's code-page texts.
        gtk_disable_setlocale();
        if (!gtk_init_check(nullptr, nullptr)) {
            const char* display = std::getenv("DISPLAY");
            std::snprintf(why, whyCapacity, "cannot open the display%s%s%s",
                          display && *display ? " \"" : "", display ? display : "",
                          display && *display ? "\"" : "");
            return nullptr;
        }
        s_started = true;
    }
    vorn::views::gtk::use_code_page(model->text);
    return new vorn::views::gtk::GtkView(model);
}

} // namespace

// Nothing thrown here may reach the loader, which may carry a C++ runtime of its own.
extern "C" __attribute__((visibility("default"))) bool
vorn_create_view_module(const vorn::views::ModelAccess* model, vorn::views::ViewModuleTable* out,
                        char* why, std::size_t whyCapacity) {
    if (!vorn::views::model_table_fits(model, why, whyCapacity)) {
        return false;
    }
    if (!out) {
        std::snprintf(why, whyCapacity, "the view module was given nowhere to put its view");
        return false;
    }
    try {
        vorn::user::View* view = start_view(model, why, whyCapacity);
        if (!view) {
            return false;
        }
        *out = vorn::views::gtk::view_table(view);
        return true;
    } catch (...) {
        std::snprintf(why, whyCapacity, "the desktop view could not be made");
        return false;
    }
}
