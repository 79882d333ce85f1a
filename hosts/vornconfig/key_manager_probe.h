// Asking the key manager how it is: one probe, used by the commands, the workflows'
// checks before and after a dialog, the menu's status line and the main window's.
#pragma once

#include <string>

#include "tolvak32.h"

namespace vornconfig {

// What the key manager says about itself.
struct KeyManagerState {
    bool reachable = false;
    kmk_state keys = KMK_STATE_NO_PASSWORD;
};

KeyManagerState probe_key_manager();
// The socket tolvak32 talks to.
std::string key_manager_socket();
// That the key manager does not answer, naming its socket, in a person's words.
std::string unreachable_text();

} // namespace vornconfig
