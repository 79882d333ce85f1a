#include "menu_screen.h"

#include <algorithm>
#include <curses.h>
#include <numeric>

#include "encoding.h"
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
std::vector<MenuLine> fitted(const std::vector<MenuLine>& lines, std::size_t rows) {
    if (lines.size() <= rows) {
        return lines;
    }
    std::vector<std::size_t> order(lines.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&lines](std::size_t a, std::size_t b) {
        return lines[a].rank != lines[b].rank ? lines[a].rank < lines[b].rank : a > b;
    });
    std::vector<bool> dropped(lines.size());
    for (std::size_t i = 0; i < lines.size() - rows; ++i) {
        dropped[order[i]] = true;
    }
    std::vector<MenuLine> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!dropped[i]) {
            kept.push_back(lines[i]);
        }
    }
    return kept;
}

// Where the first piece of text that fits room characters ends: after the last blank in
// it when one is near the end, else after room characters (whole ones).
std::size_t piece_end(const std::string& text, std::size_t room) {
    std::size_t at = 0;
    std::size_t blank = std::string::npos;
    for (std::size_t count = 0; at < text.size() && count < room; ++count) {
        if (text[at] == ' ' && count >= room / 2) {
            blank = at + 1;
        }
        at += utf8_character_length(text, at);
    }
    return at >= text.size() || blank == std::string::npos ? at : blank;
}

// A result line too wide for the terminal goes on over the next rows, broken at a blank
// where one is near, each piece of the line's rank; so no result is cut at the right edge.
// The menu's own lines are short, and cut on a narrow terminal rather than take its rows.
std::vector<MenuLine> wrapped(const std::vector<MenuLine>& lines) {
    std::vector<MenuLine> rows;
    for (const MenuLine& line : lines) {
        if (line.rank != MenuLine::result && line.rank != MenuLine::detail) {
            rows.push_back(line);
            continue;
        }
        const auto room = static_cast<std::size_t>(std::max(8, COLS - line.indent));
        std::string rest = line.text;
        for (std::size_t end = piece_end(rest, room); end < rest.size();
             end = piece_end(rest, room)) {
            rows.push_back({line.rank, line.indent, rest.substr(0, end), line.bold});
            rest.erase(0, end);
        }
        rows.push_back({line.rank, line.indent, rest, line.bold});
    }
    return rows;
}

void put(int row, int indent, const std::string& text, bool bold) {
    const int room = COLS - indent;
    if (room <= 0) {
        return;
    }
    attrset(bold ? A_BOLD : A_NORMAL);
    const std::wstring shown = utf8_wide(text);
    mvaddnwstr(row, indent, shown.c_str(), std::min(room, static_cast<int>(shown.size())));
    attrset(A_NORMAL);
}

void draw() {
    erase();
    // One row is the prompt's.
    const auto room = static_cast<std::size_t>(std::max(0, LINES - 1));
    const std::vector<MenuLine> lines = fitted(wrapped(s_page.lines), room);
    int row = 0;
    for (const MenuLine& line : lines) {
        put(row++, line.indent, line.text, line.bold);
    }
    put(row, 2, s_page.prompt, false);
    curs_set(s_page.cursor ? 1 : 0);
    refresh();
}

} // namespace

bool page_fits(const std::vector<MenuLine>& lines) {
    return wrapped(lines).size() + 1 <= static_cast<std::size_t>(std::max(0, LINES));
}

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
