// The file dialog as the desktop's own file chooser, opened on the host folder of the
// folder the model lists, with the model's file types.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gtk_desktop.h"
#include "text_codec.h"

namespace vorn::views::gtk {

namespace {

// One file type's pattern, as its filter's data: the model decides what passes it.
struct FileType {
    std::string pattern; // in the code page
    const Model* model;
};

// The name as the model holds it. One the code page cannot hold is matched by its own
// bytes, so it is still listed and choosing it says why it cannot be taken.
gboolean matches(const GtkFileFilterInfo* info, gpointer data) {
    const auto* type = static_cast<const FileType*>(data);
    if (!info->display_name) {
        return FALSE;
    }
    const std::string name =
        type->model->code_page_name(info->display_name).value_or(info->display_name);
    return type->model->file_matches_filter(type->pattern, name) ? TRUE : FALSE;
}

GtkFileFilter* filter_of(const Desktop& desktop, const user::FileFilter& entry) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, to_utf8(entry.label).c_str());
    gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_DISPLAY_NAME, matches,
                               new FileType{entry.pattern, desktop.model},
                               [](gpointer data) { delete static_cast<FileType*>(data); });
    return filter;
}

// The screen's work area (the whole screen without a window manager).
GdkRectangle work_area(GtkWidget* widget) {
    GdkRectangle area{0, 0, 800, 600};
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    monitor = monitor ? monitor : gdk_display_get_monitor(display, 0);
    if (monitor) {
        gdk_monitor_get_workarea(monitor, &area);
    }
    return area;
}

// The chooser's size, fitted to the screen before it is placed, so that centring it never
// puts its header bar (Open and Cancel) above the screen's top edge.
void fit_size(GtkWidget* chooser) {
    const GdkRectangle area = work_area(chooser);
    gtk_window_set_default_size(GTK_WINDOW(chooser), std::min(720, area.width - 40),
                                std::min(480, area.height - 60));
}

// It sizes itself from its own settings once shown: made to fit the screen again, and
// moved onto it where it was placed partly off it (no window manager keeps it on).
void fit_screen(GtkWidget* chooser, gpointer) {
    const GdkRectangle area = work_area(chooser);
    const int width = std::min(720, area.width - 40);
    const int height = std::min(480, area.height - 60);
    gtk_window_resize(GTK_WINDOW(chooser), width, height);
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(chooser), &x, &y);
    const int onX = std::clamp(x, area.x, std::max(area.x, area.x + area.width - width));
    const int onY = std::clamp(y, area.y, std::max(area.y, area.y + area.height - height));
    if (onX != x || onY != y) {
        gtk_window_move(GTK_WINDOW(chooser), onX, onY);
    }
}

// Where the chooser opens: the folder the dialog asks for (the framework's choice: where
// the last file was chosen, else the person's home), else the home folder (never wherever
// the process happens to be, which may be the platform's own state folder).
std::string opening_folder(const Desktop& desktop, const user::FileDialogInfo& info) {
    const std::optional<std::string> asked = desktop.model->host_path(info.folder);
    if (asked && g_file_test(asked->c_str(), G_FILE_TEST_IS_DIR)) {
        return *asked;
    }
    return g_get_home_dir();
}

// Whether an open dialog can take the host file: it is there, itself or with the default
// extension that a name without a dot is given.
bool names_a_file(const user::FileDialogInfo& info, const std::string& host) {
    if (g_file_test(host.c_str(), G_FILE_TEST_EXISTS)) {
        return true;
    }
    const std::size_t slash = host.find_last_of('/');
    const std::string last = host.substr(slash == std::string::npos ? 0 : slash + 1);
    return !info.defaultExtension.empty() && last.find('.') == std::string::npos &&
           g_file_test((host + "." + info.defaultExtension).c_str(), G_FILE_TEST_EXISTS);
}

// The first name in a host path that the code page cannot hold, if any.
std::optional<std::string> unholdable_name(const Desktop& desktop, const std::string& host) {
    std::size_t at = 0;
    while (at < host.size()) {
        const std::size_t end = std::min(host.find('/', at), host.size());
        const std::string name = host.substr(at, end - at);
        if (!name.empty() && !desktop.model->code_page_name(name)) {
            return name;
        }
        at = end + 1;
    }
    return std::nullopt;
}

// A host name or path as the desktop shows it: UTF-8, whatever bytes it holds.
std::string name_shown(const std::string& host) {
    gchar* shown = g_filename_display_name(host.c_str());
    std::string text = shown;
    g_free(shown);
    return text;
}

// Says, over the chooser, why a name cannot be taken; the chooser stays open.
void refuse(GtkWidget* chooser, const std::string& why, const char* what) {
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(chooser), GTK_DIALOG_MODAL,
                                            GTK_MESSAGE_WARNING, GTK_BUTTONS_OK, "%s", why.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", what);
    gtk_window_set_title(GTK_WINDOW(box), "Open");
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
}

// The chosen file as the model takes it: its Windows path in the code page, or its host
// path in the code page where no drive holds it; nothing when the chooser was left, and
// asked again when a name in it cannot be held or an open dialog's file is not there.
std::optional<std::string> chosen_path(const Desktop& desktop, const user::FileDialogInfo& info,
                                       GtkWidget* chooser) {
    while (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
        if (!chosen) {
            return std::nullopt;
        }
        const std::string host = chosen;
        g_free(chosen);
        if (const std::optional<std::string> name = unholdable_name(desktop, host)) {
            refuse(chooser,
                   "The name \"" + name_shown(*name) +
                       "\" holds characters that this system's code page cannot hold.",
                   "Choose another file, or rename this one.");
            continue;
        }
        if (!info.save && !names_a_file(info, host)) {
            refuse(chooser, "No file is named \"" + name_shown(host) + "\".",
                   "Check the name, or choose a file from the list.");
            continue;
        }
        if (std::optional<std::string> windows = desktop.model->windows_path(host)) {
            return windows;
        }
        std::string inCodePage;
        std::size_t at = 0;
        while (at < host.size()) {
            const std::size_t end = std::min(host.find('/', at), host.size());
            inCodePage += *desktop.model->code_page_name(host.substr(at, end - at));
            inCodePage += end < host.size() ? "/" : "";
            at = end + 1;
        }
        return inCodePage;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> run_file_chooser(Desktop& desktop, const user::FileDialogInfo& info,
                                            GtkWindow* owner) {
    const GtkFileChooserAction action =
        info.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
    // With its title and buttons in a bar of its own, as the dialogs have.
    GtkWidget* chooser = GTK_WIDGET(g_object_new(GTK_TYPE_FILE_CHOOSER_DIALOG, "title",
                                                 info.save ? "Save As" : "Open", "action", action,
                                                 "use-header-bar", TRUE, nullptr));
    if (owner) {
        gtk_window_set_transient_for(GTK_WINDOW(chooser), owner);
    }
    gtk_dialog_add_buttons(GTK_DIALOG(chooser), "_Cancel", GTK_RESPONSE_CANCEL,
                           info.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    fit_size(chooser);
    g_signal_connect_after(chooser, "map", G_CALLBACK(fit_screen), nullptr);
    if (owner) {
        gtk_window_set_position(GTK_WINDOW(chooser), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        center_on_screen(GTK_WINDOW(chooser));
    }
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser),
                                        opening_folder(desktop, info).c_str());
    // A wildcard in the initial name lists what it matches, as the platform's dialog does;
    // it stands in for a file type that names no pattern of its own.
    const std::size_t last = info.initialName.find_last_of("\\/:");
    const std::string initial =
        last == std::string::npos ? info.initialName : info.initialName.substr(last + 1);
    const bool wildcard = initial.find_first_of("*?") != std::string::npos;
    for (user::FileFilter entry : info.filters) {
        if (entry.pattern.empty() && wildcard) {
            entry.pattern = initial;
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter_of(desktop, entry));
    }
    if (info.save) {
        const std::size_t at = info.initialName.find_last_of("\\/:");
        const std::string name =
            at == std::string::npos ? info.initialName : info.initialName.substr(at + 1);
        if (name.find_first_of("*?") == std::string::npos) {
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), to_utf8(name).c_str());
        }
    }
    std::optional<std::string> answer = chosen_path(desktop, info, chooser);
    gtk_widget_destroy(chooser);
    gdk_display_flush(gdk_display_get_default());
    return answer;
}

} // namespace vorn::views::gtk
