// Files dropped on the main window. One file is added as the file dialog's choice would be,
// after a small dialog asks what it is; several files, or a bundle of certificates, are
// stored as `vornconfig import` stores them (import_batch.h), on a thread of their own
// while the window shows how far it is, then one summary names each refused file and why.
// The platform before GLib: GLib makes TRUE and FALSE macros, which the platform declares.
#include "kernel/paths.h"

#include "../import_batch.h"
#include "drop_details.h"
#include "main_window.h"
#include "window_text.h"

namespace vornconfig {

namespace {

// How often the window tells how far an import is.
constexpr guint kProgressMilliseconds = 100;

std::vector<std::string> dropped_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        if (gchar* file = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(file);
            g_free(file);
        }
    }
    g_strfreev(uris);
    return paths;
}

// Whether the one file holds several certificates.
bool holds_several(const std::string& hostPath) {
    return count_pieces({hostPath}) > 1;
}

} // namespace

// The drop is finished at once; the files are added once the drag is over, so that what
// asks or waits does not run inside the drag.
void MainWindow::on_drop(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                         guint, guint time, gpointer self) {
    std::vector<std::string> paths = dropped_paths(data);
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    if (paths.empty()) {
        return;
    }
    struct Drop {
        MainWindow* window;
        std::vector<std::string> paths;
    };
    g_idle_add(
        [](gpointer pending) {
            std::unique_ptr<Drop> drop(static_cast<Drop*>(pending));
            drop->window->add_dropped(drop->paths);
            return gboolean{G_SOURCE_REMOVE};
        },
        new Drop{static_cast<MainWindow*>(self), std::move(paths)});
}

void MainWindow::add_dropped(const std::vector<std::string>& hostPaths) {
    if (m_busy) {
        return;
    }
    if (hostPaths.size() > 1 || holds_several(hostPaths.front())) {
        import_dropped(hostPaths);
        return;
    }
    m_busy = true;
    gtk_widget_hide(m_infoBar);
    const Told told = store_dropped(hostPaths.front());
    m_busy = false;
    refresh(true);
    tell(told);
}

// A private key is known by its file's name, as the chooser's filter knows it; each file is
// described by its name, as `vornconfig import` describes it.
void MainWindow::import_dropped(const std::vector<std::string>& hostPaths) {
    m_busy = true;
    gtk_widget_set_sensitive(m_content, FALSE);
    ImportOptions options;
    options.dropped = true;
    options.files = hostPaths;
    m_import = std::make_unique<ImportRun>(std::move(options));
    tell(import_progress_told(0, 0));
    m_importTimer = g_timeout_add(kProgressMilliseconds, on_import_progress, this);
}

gboolean MainWindow::on_import_progress(gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    const ImportRun& run = *window->m_import;
    if (!run.finished()) {
        window->tell(import_progress_told(run.done(), run.total()));
        return G_SOURCE_CONTINUE;
    }
    const Told told = import_told(run.outcome());
    window->m_importTimer = 0;
    window->m_import.reset();
    gtk_widget_set_sensitive(window->m_content, TRUE);
    window->m_busy = false;
    window->refresh(true);
    window->tell(told);
    gtk_widget_grab_focus(window->m_list);
    return G_SOURCE_REMOVE;
}

Told MainWindow::store_dropped(const std::string& hostPath) {
    const std::string shown = utf8_display(hostPath);
    gchar* base = g_path_get_basename(hostPath.c_str());
    const std::optional<DropDetails> details =
        ask_drop_details(GTK_WINDOW(m_window), utf8_display(base));
    g_free(base);
    if (!details) {
        return {};
    }
    // The platform opens files by their Windows path: drive Z: holds the whole host.
    const std::optional<std::string> path = vorn::kernel::windows_path(hostPath);
    const std::optional<std::string> description = stored_text(details->description);
    AddRequest request;
    request.kind = details->privateKey ? 0 : 1;
    vorn_nodeid_t node{};
    if (!details->address.empty() && !parse_node_text(details->address, details->nsid, node)) {
        return {Told::error, "\u201c" + details->address +
                                 "\u201d is not an IPv4 address (such as 192.168.1.1); nothing "
                                 "was added."};
    }
    if (!details->address.empty()) {
        request.node = node;
    }
    if (!path || !description) {
        return {Told::error, shown + (path ? ": the description has a character the key "
                                             "manager cannot keep; nothing was added."
                                           : ": no drive holds this file; nothing was added.")};
    }
    const WorkflowResult result = add_dropped_file(*path, details->nsid, *description, request);
    return added(result, "Added the " + result_value(result, "kind") + " " +
                             result_value(result, "name") + ".");
}

} // namespace vornconfig
