// The one reader of the terminal's input while the screen is open: bytes to keys, mouse
// reports and redraw requests, for the view and a host's menu alike. Bytes read but not
// yet used stay for the next read, whoever reads next.
#pragma once

#include "views/terminal_export.h"
#include "views/terminal_input.h"

namespace vorn::views {

enum class Input {
    event,  // a key, a character or a mouse report
    redraw, // the terminal was resized or given back and taken again: draw it all anew
    ended,  // the terminal is gone (or the screen is not open)
};

// Waits for the next input. An Escape alone counts once 50 ms pass without the rest of a
// sequence; a signal that interrupts the wait is not an end.
VORN_TERMINAL_API Input read_input(TermEvent& event);

} // namespace vorn::views
