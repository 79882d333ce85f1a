// Painting one control of the active dialog at its cells on the screen.
#pragma once

#include "terminal_paint.h"
#include "user/window.h"

namespace vorn::views {

void paint_static(const user::Window& control, const Cells& cells);
// An edit shows between brackets, scrolled so that the caret stays in view; the focused
// one tells where the terminal's cursor goes.
void paint_edit(PaintState& state, const user::Window& edit, bool focused, const Cells& cells,
                int& cursorRow, int& cursorColumn);
void paint_button(const user::Window& button, bool focused, const Cells& cells);
// A combo box on one line, and its list below when it is dropped down.
void paint_combo(PaintState& state, const user::Window& combo, bool focused, const Cells& cells);
// A list view: its headings and the rows that fit, scrolled as the view keeps them.
void paint_list(PaintState& state, const DialogGrid& grid, const user::Window& list, bool focused,
                const Cells& cells);

} // namespace vorn::views
