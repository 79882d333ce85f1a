// What the main window's actions do: each runs the same QMDXSC32 export as the terminal
// command, with no parent window (the window is the thread's active window, so it owns
// the dialog), and says what came of it in words for the window's info bar.
#pragma once

#include <string>

#include "../library.h"
#include "tolvak32.h"

namespace vornconfig {

// What the window tells in its info bar.
struct Told {
    enum Tone { nothing, info, warning, error };
    Tone tone = nothing;
    std::string text;
};

namespace window_action {

Told log_in(const Library& library);
// Sets the first password, or changes it once one is set.
Told set_password(const Library& library, bool change);
// The entry's attributes; the dialog itself saves a changed description.
Told show_entry(const Library& library, const kmi_certificate& entry);

} // namespace window_action

// The words for a key manager error, naming the socket where nothing answers.
std::string key_manager_error(kmi_err error);

} // namespace vornconfig
