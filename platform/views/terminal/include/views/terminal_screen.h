// The terminal as a curses screen, and its one owner in a process.
//
// Who owns the terminal: this library, lib/libvornterminal.so, and nothing else. It is a
// shared library on purpose: the terminal view inside libqmdxsc32.so and vornconfig's menu
// both link it, so a process has one screen, one copy of the terminal's saved settings,
// one exit hook and one set of signal handlers, whichever of them draws. Each user holds
// the screen with open() while it draws and lets go with close(); the terminal is given
// back when the last holder lets go. A menu that holds it while a dialog runs keeps the
// screen up in between; the dialog draws over it and the menu redraws afterwards.
//
// The terminal is given back (mouse reports off, the normal screen, the settings it had)
// on every way out: the last close, process exit, and the fatal signals, whose handler
// uses only async-signal-safe calls before the signal goes on as it would have. Ctrl-Z
// gives it back before the process stops; continuing takes it again and asks for a redraw.
#pragma once

#include "views/terminal_export.h"

namespace vorn::views {

class VORN_TERMINAL_API TerminalScreen {
public:
    // Holds the screen: takes the terminal (curses mode, any-event mouse reports) if no
    // one holds it yet. False where there is no terminal to draw on; then nothing is held.
    static bool open();
    // Lets go of one hold; the last gives the terminal back.
    static void close();
    static bool is_open();
};

} // namespace vorn::views
