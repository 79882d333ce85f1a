// The main window module's entry point (window_module.h).
#include <cstdio>
#include <cstdlib>

#include <gtk/gtk.h>

#include "../window_module.h"
#include "main_window.h"
#include "views/gtk_settings_backend.h"

namespace {

constexpr int kCannotShow = 3;

} // namespace

extern "C" __attribute__((visibility("default"))) int vornconfig_run_window(const char* path) {
    vorn::views::gtk::choose_settings_backend();
    // The process's locale belongs to the dialogs' single-byte texts, as the desktop view
    // keeps it.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("vornconfig: cannot open the display for the main window\n", stderr);
        return kCannotShow;
    }
    vornconfig::MainWindow window(path);
    window.run();
    return 0;
}

// The signature the host calls through.
static_assert(sizeof(&vornconfig_run_window) == sizeof(vornconfig::RunWindow));
