// The menu's page on the terminal: lines laid out top to bottom and cut to the terminal's
// size (a small terminal loses the blank lines first, then the least needed lines, and
// always keeps the prompt), drawn anew whenever the terminal asks. The terminal itself
// belongs to the terminal library's one owner (views/terminal_screen.h); the menu only
// holds its screen while it runs.
#pragma once

#include <string>
#include <vector>

#include "views/terminal_input.h"

namespace vornconfig {

struct MenuLine {
    // Which lines go first when the terminal is too small: lower first, later first.
    enum Rank { spacer, detail, title, heading, result, entry };
    Rank rank;
    int indent;
    std::string text; // UTF-8
    bool bold = false;
};

// True when every line fits the terminal whole (long ones wrapped), with a row left for the
// prompt.
bool page_fits(const std::vector<MenuLine>& lines);
// Shows the lines and, on the last row they leave, the prompt with the cursor after it.
void show_page(const std::vector<MenuLine>& lines, const std::string& prompt, bool cursor);
// The next key; the page is drawn again after a resize or a continue. False when the
// terminal is gone.
bool read_key(vorn::views::TermEvent& event);

} // namespace vornconfig
