// What vornconfig and its main window module agree on. The window lives in a module of
// its own (lib/vorn/vornconfig/window.so) so that the terminal commands and the menu
// never load the desktop's toolkit: they start as quickly and as small as before.
#pragma once

namespace vornconfig {

// The one function the module exports: runs the main window until it is closed, with
// QMDXSC32 loaded from qmdxsc32Path. Returns the exit status: 0 once closed, 3 when
// the window cannot be shown (the reason on standard error).
using RunWindow = int (*)(const char* qmdxsc32Path);
inline constexpr const char* kRunWindow = "vornconfig_run_window";

} // namespace vornconfig
