#include "menu_screen.h"

#include <algorithm>
#include <curses.h>

#include "kernel/codepage.h"
#include "views/terminal_reader.h"

namespace vornconfig {

namespace {

struct Page {
    std::vector<MenuLine> lines;
    std::string prompt;
    bool cursor = false;
};

Page s_page; // what is shown, for drawing it again

// The lines that fit in rows, in order: the lowest rank goes first, the last of a rank
// before the ones above it.
std::vector<MenuLine> fitted(std::vector<MenuLine> lines, std::size_t rows) {
    while (lines.size() > rows) {
        auto lowest = lines.end() - 1;
        for (auto it = lines.end(); it != lines.begin();) {
            --it;
            if (it->rank < lowest->rank) {
                lowest = it;
            }
        }
        lines.erase(lowest);
    }
    return lines;
}

void put(int row, int indent, const std::string& text, bool bold) {
    const int room = COLS - indent;
    if (room <= 0) {
        return;
    }
    attrset(bold ? A_BOLD : A_NORMAL);
    // Descriptions are code-page text: drawn as the characters they stand for.
    const std::wstring shown = vorn::kernel::process_code_page().shown_wide(text);
    mvaddnwstr(row, indent, shown.c_str(), std::min(room, static_cast<int>(shown.size())));
    attrset(A_NORMAL);
}

void draw() {
    erase();
    // One row is the prompt's.
    const auto room = static_cast<std::size_t>(std::max(0, LINES - 1));
    const std::vector<MenuLine> lines = fitted(s_page.lines, room);
    int row = 0;
    for (const MenuLine& line : lines) {
        put(row++, line.indent, line.text, line.bold);
    }
    put(row, 2, s_page.prompt, false);
    curs_set(s_page.cursor ? 1 : 0);
    refresh();
}

} // namespace

void show_page(const std::vector<MenuLine>& lines, const std::string& prompt, bool cursor) {
    s_page = Page{lines, prompt, cursor};
    draw();
}

bool read_key(vorn::views::TermEvent& event) {
    for (;;) {
        switch (vorn::views::read_input(event)) {
        case vorn::views::Input::event:
            return true;
        case vorn::views::Input::redraw:
            draw();
            break;
        case vorn::views::Input::ended:
            return false;
        }
    }
}

} // namespace vornconfig
