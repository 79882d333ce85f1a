// Starting the main window: when vornconfig chooses it, and loading its module.
#pragma once

#include <string>
#include <vector>

namespace vornconfig {

// --window asks for it; without arguments it opens where a display is present and
// standard input is no terminal (a desktop launcher), where the menu could not be used.
bool wants_window(const std::vector<std::string>& arguments, bool stdinIsTerminal);

// Loads the window module beside this program and runs it; its exit status, or 3 with
// the reason on standard error when the module cannot be loaded. Its dialogs are always
// the desktop view's, over the window (VORN_UI is set to gtk for the process): the
// window never reads or draws on the terminal it was started from.
int run_window(const std::string& qmdxsc32Path);

} // namespace vornconfig
