/*
 * Draws on the curses screen in code-page text. put turns text into wide characters and stops at a
 * cell width, and cut_to cuts or pads by code-page bytes without splitting a double-byte
 * character. fill and frame blank and outline areas, and without_marks strips access-key
 * ampersands. Every call that sets attributes returns them to A_NORMAL before it ends.
 */
#include "terminal_draw.h"

#include <algorithm>
#include <cwchar>

#include "kernel/codepage.h"

namespace vorn::views {

int dialog_rows() {
    // The last line is kept for the status line; the floor of 1 still gives a one-line terminal
    // one row.
    return std::max(1, LINES - 1);
}

void put(int row, int column, const std::string& text, int width, attr_t attributes) {
    if (row < 0 || row >= LINES || width <= 0) {
        return;
    }
    attrset(attributes);
    // Code-page text as the wide characters it stands for, cut to the cells it may take.
    std::wstring shown = kernel::process_code_page().shown_wide(text);
    std::size_t fits = 0;
    // Wide characters are taken while their summed wcwidth stays within width, and an unprintable
    // one counts as 0. Example: width 3 with two double-width characters: the first makes 2, the
    // second 4 > 3, so fits is 1.
    for (int cells = 0; fits < shown.size(); ++fits) {
        cells += std::max(0, ::wcwidth(shown[fits]));
        if (cells > width) {
            break;
        }
    }
    mvaddnwstr(row, column, shown.c_str(), static_cast<int>(fits));
    attrset(A_NORMAL);
}

void fill(const Cells& area, attr_t attributes) {
    attrset(attributes);
    for (int r = 0; r < area.height; ++r) {
        mvhline(area.row + r, area.column, ' ', area.width);
    }
    attrset(A_NORMAL);
}

void frame(const Cells& area, const std::string& title) {
    fill(area, A_NORMAL);
    const int right = area.column + area.width - 1;
    const int bottom = area.row + area.height - 1;
    // Plain characters: they look the same on every terminal and in every font.
    mvaddch(area.row, area.column, '+');
    mvaddch(area.row, right, '+');
    mvaddch(bottom, area.column, '+');
    mvaddch(bottom, right, '+');
    mvhline(area.row, area.column + 1, '-', area.width - 2);
    mvhline(bottom, area.column + 1, '-', area.width - 2);
    mvvline(area.row + 1, area.column, '|', area.height - 2);
    mvvline(area.row + 1, right, '|', area.height - 2);
    if (!title.empty()) {
        const std::string shown = " " + title + " ";
        // The title may take the width less 10; at width 10 or less length is not positive and put
        // draws nothing. Example: width 40, " Open " (6) starts 17 cells in.
        const int room = area.width - 10;
        const int length = std::min(room, static_cast<int>(shown.size()));
        put(area.row, area.column + std::max(1, (area.width - length) / 2), shown, length, A_BOLD);
    }
}

std::string cut_to(const std::string& text, int width) {
    // Code-page bytes are cells on the screen (a double-byte character takes two); a cut
    // never parts a double-byte character.
    const auto room = static_cast<std::size_t>(std::max(0, width));
    const kernel::CodePage& page = kernel::process_code_page();
    std::size_t end = 0;
    // Each step adds one whole character's bytes. Example: room 3 with a double-byte character at
    // byte 2: end stops at 2 because 2 + 2 > 3, and one blank pads it to 3.
    while (end < text.size() && end + page.character_length(text, end) <= room) {
        end += page.character_length(text, end);
    }
    std::string out = text.substr(0, end);
    out.resize(room, ' ');
    return out;
}

std::string plain(const user::Text& text) {
    return std::string(text.data(), text.size());
}

std::string without_marks(const std::string& text, int& marked) {
    std::string out;
    marked = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "&&" gives one literal '&' and marks nothing, and a trailing lone '&' is kept. Example:
        // "Save &As" gives "Save As" with marked 5.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && marked < 0) {
                marked = static_cast<int>(out.size());
            }
        }
        out += text[i];
    }
    return out;
}

attr_t dimmed(const user::Window& window) {
    return window.enabled() ? A_NORMAL : A_DIM;
}

} // namespace vorn::views
