#include "window_launch.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#include "program_path.h"
#include "window_module.h"

namespace vornconfig {

namespace {

constexpr int kCannotShow = 3;

bool display_present() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// VORN_WINDOW_MODULE, else ../lib/vorn/vornconfig/window.so beside this program (as
// QMDXSC32 is found), in the build tree as installed.
std::string module_path() {
    return beside_program("VORN_WINDOW_MODULE", "../lib/vorn/vornconfig/window.so", "window.so");
}

} // namespace

bool wants_window(const std::vector<std::string>& arguments, bool stdinIsTerminal) {
    if (arguments.size() == 1 && arguments[0] == "--window") {
        return true;
    }
    return arguments.empty() && !stdinIsTerminal && display_present();
}

int run_window(const std::string& qmdxsc32Path) {
    // The dialogs open over the window, on the desktop view, whatever VORN_UI asks for the
    // commands and the menu: a terminal view would take the shell's terminal from a window
    // started in the background (and be stopped for it) and draw there, not on the desktop.
    ::setenv("VORN_UI", "gtk", 1);
    // GLib's own slice allocator (older GLib) keeps what a list's rows freed in caches of
    // its own, out of reach of malloc_trim: a list read again would keep the memory of the
    // one it replaced. Read once, as GLib loads, so it is set before the module is.
    ::setenv("G_SLICE", "always-malloc", 0);
    const std::string path = module_path();
    // Never unloaded: the toolkit it brings cannot be shut down within the process.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "vornconfig: the main window cannot be loaded: %s\n",
                     why ? why : path.c_str());
        return kCannotShow;
    }
    auto run = reinterpret_cast<RunWindow>(::dlsym(module, kRunWindow));
    if (!run) {
        std::fprintf(stderr, "vornconfig: %s is not the main window module\n", path.c_str());
        return kCannotShow;
    }
    return run(qmdxsc32Path.c_str());
}

} // namespace vornconfig
