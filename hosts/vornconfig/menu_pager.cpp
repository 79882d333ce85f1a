#include "menu_pager.h"

#include <algorithm>
#include <curses.h>

#include "kernel/codepage.h"
#include "views/terminal_reader.h"

namespace vornconfig {

namespace {

using vorn::views::TermKey;

constexpr int kIndent = 4;

// The lines as they are drawn, each cut into pieces that fit width (at least one cell).
std::vector<std::wstring> wrapped(const std::vector<std::string>& lines, int width) {
    const auto room = static_cast<std::size_t>(std::max(1, width));
    std::vector<std::wstring> pieces;
    for (const std::string& line : lines) {
        const std::wstring shown = vorn::kernel::process_code_page().shown_wide(line);
        std::size_t start = 0;
        do {
            pieces.push_back(shown.substr(start, room));
            start += room;
        } while (start < shown.size());
    }
    return pieces;
}

void draw_screen(const std::string& heading, const std::vector<std::wstring>& pieces,
                 std::size_t top, std::size_t rows) {
    erase();
    attrset(A_BOLD);
    const std::wstring title = vorn::kernel::process_code_page().shown_wide(heading);
    mvaddnwstr(0, 2, title.c_str(), std::max(0, COLS - 2));
    attrset(A_NORMAL);
    const std::size_t end = std::min(pieces.size(), top + rows);
    for (std::size_t i = top; i < end; ++i) {
        mvaddnwstr(static_cast<int>(i - top) + 1, kIndent, pieces[i].c_str(),
                   static_cast<int>(pieces[i].size()));
    }
    const std::string where = "-- lines " + std::to_string(top + 1) + "-" + std::to_string(end) +
                              " of " + std::to_string(pieces.size()) +
                              (end < pieces.size() ? "; Space: more" : "") +
                              (top > 0 ? "  b: back" : "") + "  q: menu --";
    attrset(A_REVERSE);
    mvaddnstr(LINES - 1, 0, where.c_str(), std::max(0, COLS - 1));
    attrset(A_NORMAL);
    curs_set(0);
    refresh();
}

} // namespace

void page_through(const std::string& heading, const std::vector<std::string>& lines) {
    std::size_t top = 0;
    for (;;) {
        // Measured again each time: the terminal may have been resized.
        const std::vector<std::wstring> pieces = wrapped(lines, COLS - kIndent);
        const std::size_t rows = static_cast<std::size_t>(std::max(1, LINES - 2));
        top = std::min(top, pieces.size() > rows ? pieces.size() - rows : 0);
        draw_screen(heading, pieces, top, rows);
        vorn::views::TermEvent event;
        const vorn::views::Input input = vorn::views::read_input(event);
        if (input == vorn::views::Input::redraw) {
            continue;
        }
        if (input == vorn::views::Input::ended || event.key == TermKey::escape ||
            (event.key == TermKey::character &&
             (event.character == 'q' || event.character == 'Q'))) {
            return;
        }
        const bool forward = event.key == TermKey::enter || event.key == TermKey::down ||
                             (event.key == TermKey::character && event.character == ' ');
        const bool back =
            event.key == TermKey::up || (event.key == TermKey::character && event.character == 'b');
        if (forward && top + rows >= pieces.size()) {
            return; // past the last screen: back to the menu
        }
        if (forward) {
            top += event.key == TermKey::down ? 1 : rows;
        } else if (back) {
            top -= std::min(top, event.key == TermKey::up ? std::size_t{1} : rows);
        }
    }
}

} // namespace vornconfig
