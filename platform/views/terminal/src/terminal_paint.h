// Drawing the model on the curses screen: the active dialog with its controls, an open
// message box over it, the status line; and what lies under a cell, for the mouse.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <winuser.h>

#include "views/terminal_input.h"
#include "views/terminal_layout.h"

namespace vorn::views {

struct Hit {
    enum Kind { nothing, control, close_box, help_box, box_button, drop_item } kind = nothing;
    HWND window = nullptr; // the control, for control and drop_item
    int index = 0;         // the button (IDOK, ...) or the entry

    bool operator==(const Hit&) const = default;
};

struct Region {
    Cells cells; // screen cells
    Hit hit;
};

// What the view adds to the model while it shows it.
struct PaintState {
    HWND dropped = nullptr; // the combo box whose list is down
    int dropIndex = 0;
    int boxButton = 0; // focused button of the message box, as an index
    bool busy = false;
    // While pointerKeys is on the arrow keys and the characters move the pointer, a stroke
    // of several client cells a press, each cell a mouse move: a terminal without a mouse
    // can still feed the random-data dialog, quickly with a key held down.
    bool pointerKeys = false;
    int pointerColumn = 0; // the pointer's client cell
    int pointerRow = 0;
    // Where the left button went down: a click is a press and a release on the same
    // thing, as on the desktop, so a press can still be taken back by moving away.
    std::optional<Hit> leftPress;
    std::string status;             // shown on the last line until the next input
    std::map<HWND, int> listColumn; // sideways scroll of list views, in cells
    std::map<HWND, int> listRow;    // first row shown
    std::map<HWND, std::size_t> editOffset;
    std::vector<Region> regions; // filled by paint, topmost last
};

// The key hints that fit width, most needed first; one that does not fit is left out
// whole, never cut, so that the line fits an 80-column terminal.
std::string fitted_hints(std::initializer_list<const char*> hints, int width);
// Text broken into lines no longer than width, at blanks where it can.
std::vector<std::string> wrap_text(const std::string& text, int width);

void paint(PaintState& state);
Hit hit_at(const PaintState& state, int column, int row);
// A left click, when event completes one: the thing under a release where the press was
// too. A press is remembered in state for its release.
std::optional<Hit> left_click(PaintState& state, const TermEvent& event);
// The grid of the dialog as the screen shows it now.
DialogGrid grid_of(HWND dialog);

} // namespace vorn::views
