// The choice of view from VORN_UI: script:<file>, terminal, gtk or none. Unset: the
// desktop view where it is built and a display is present and opens, else the terminal
// view where standard input is a terminal, else none. A choice that cannot be served is
// said once on standard error with its cause, so a dialog never fails without a word.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/paths.h"
#include "model_table.h"
#include "module_view.h"
#include "views/script_view.h"
#include "views/terminal_view.h"

namespace {

using vorn::user::View;

#ifdef VORN_HAVE_GTK_VIEW
constexpr bool kHaveDesktopView = true;
#else
constexpr bool kHaveDesktopView = false;
#endif

void report(const std::string& why) {
    static std::set<std::string> s_said;
    if (s_said.insert(why).second) {
        std::fprintf(stderr, "vorn: %s\n", why.c_str());
    }
}

bool display_present() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Where view modules are looked for: VORN_VIEW_PATH (directories separated by colons),
// else beside the library or program this code was linked into, else the install's.
std::vector<std::string> module_directories() {
    if (const char* path = std::getenv("VORN_VIEW_PATH"); path && *path) {
        return vorn::kernel::search_path_directories(path);
    }
    std::vector<std::string> directories;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&module_directories), &info) != 0 && info.dli_fname) {
        const std::string self = info.dli_fname;
        const std::string directory = self.substr(0, self.find_last_of('/') + 1);
        directories.push_back(directory + "vorn/views");
        directories.push_back(directory + "../lib/vorn/views");
    }
#ifdef VORN_INSTALLED_VIEW_DIR
    directories.emplace_back(VORN_INSTALLED_VIEW_DIR);
#endif
    return directories;
}

// Loads the desktop view module and asks it for its view; null with the cause in why.
// GTK is loaded only here, so a program that never chooses the desktop never maps it.
View* load_desktop_view(std::string& why) {
    if (!kHaveDesktopView) {
        why = "the desktop view was not built (GTK 3 was not found)";
        return nullptr;
    }
    if (!display_present()) {
        why = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
        return nullptr;
    }
    std::string tried;
    for (const std::string& directory : module_directories()) {
        const std::string path = directory + "/gtk.so";
        if (::access(path.c_str(), R_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // Never unloaded: GTK cannot be shut down and started again in one process.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!module) {
            const char* error = ::dlerror();
            why = std::string("the desktop view cannot be loaded: ") + (error ? error : path);
            return nullptr;
        }
        auto create = reinterpret_cast<vorn::views::CreateViewModule>(
            ::dlsym(module, vorn::views::kCreateViewModule));
        if (!create) {
            why = path + " is not a view module";
            return nullptr;
        }
        char reason[512] = "";
        vorn::views::ViewModuleTable table{};
        if (!create(&vorn::views::model_table(), &table, reason, sizeof reason)) {
            why = reason;
            return nullptr;
        }
        // A view whose table cannot be read cannot be ended either: it is left alone.
        if (table.version != vorn::views::kModelAccessVersion ||
            table.size < sizeof(vorn::views::ViewModuleTable)) {
            why = path + " serves views of another version (" + std::to_string(table.version) +
                  ", not " + std::to_string(vorn::views::kModelAccessVersion) + ")";
            return nullptr;
        }
        return vorn::views::make_module_view(table).release();
    }
    why = "the desktop view is not installed (looked for " + tried + ")";
    return nullptr;
}

View* terminal_view(std::string& why) {
    if (!isatty(STDIN_FILENO)) {
        why = "standard input is not a terminal";
        return nullptr;
    }
    return vorn::views::make_terminal_view().release();
}

View* default_view() {
    std::string why;
    if (kHaveDesktopView && display_present()) {
        if (View* view = load_desktop_view(why)) {
            return view;
        }
    }
    if (isatty(STDIN_FILENO)) {
        return vorn::views::make_terminal_view().release();
    }
    // A display was there but could not be used, and there is no terminal either.
    if (!why.empty()) {
        report("no view for the dialogs: " + why + ", and standard input is not a terminal");
    }
    return nullptr;
}

// Offers this selection to the window model while the program or library holding it is
// loaded.
struct Registration {
    Registration() { vorn::user::register_view_factory(&vorn_create_view); }
    ~Registration() { vorn::user::withdraw_view_factory(&vorn_create_view); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
};
const Registration s_registration;

} // namespace

extern "C" vorn::user::View* vorn_create_view(const char* choice) {
    if (!choice || !*choice) {
        return default_view();
    }
    if (std::strncmp(choice, "script:", 7) == 0) {
        const char* transcript = std::getenv("VORN_UI_TRANSCRIPT");
        return vorn::views::make_script_view(choice + 7, transcript ? transcript : "").release();
    }
    std::string why;
    View* view = nullptr;
    if (std::strcmp(choice, "terminal") == 0) {
        view = terminal_view(why);
    } else if (std::strcmp(choice, "gtk") == 0) {
        view = load_desktop_view(why);
    } else if (std::strcmp(choice, "none") == 0) {
        return nullptr;
    } else {
        why = "unknown view (script:<file>, terminal, gtk or none)";
    }
    if (!view) {
        report(std::string("VORN_UI=") + choice + ": " + why + "; no dialog can be shown");
    }
    return view;
}
