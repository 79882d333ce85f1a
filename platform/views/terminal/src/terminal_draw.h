// Drawing primitives shared by the dialog painter and the file dialog: texts cut to a
// width, filled areas and plain-character frames on the curses screen.
#pragma once

#include <string>

#include "user/window.h"
#include "views/terminal_layout.h"

// After the platform's headers: curses defines TRUE and FALSE as macros.
#include <curses.h>

namespace vorn::views {

// The rows a dialog may use: the last line is the status line.
int dialog_rows();
// Text at a cell, no wider than width (nothing outside the screen's rows).
void put(int row, int column, const std::string& text, int width, attr_t attributes);
void fill(const Cells& area, attr_t attributes);
// A frame of + - | around the area, with a title centred on its top line.
void frame(const Cells& area, const std::string& title);
// Text cut or padded with blanks to exactly width characters.
std::string cut_to(const std::string& text, int width);
std::string plain(const user::Text& text);
// Text without its access-key marks, and where the marked letter is (-1: none).
std::string without_marks(const std::string& text, int& marked);
attr_t dimmed(const user::Window& window);

} // namespace vorn::views
