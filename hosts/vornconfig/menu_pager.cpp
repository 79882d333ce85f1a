/*
 * Shows lines a screen at a time on a curses terminal. Pager wraps each UTF-8 line into pieces no
 * wider than the terminal less kIndent. It calls the MoreLines callback only until the screen
 * being shown has enough pieces. page_through loops: measure the rows, fill, clamp top, draw, read
 * one key. fetch_screen fills the caller's vector before any paging, counting whole lines rather
 * than wrapped pieces.
 */
#include "menu_pager.h"

#include <algorithm>
#include <curses.h>

#include "encoding.h"
#include "views/terminal_reader.h"

namespace vornconfig {

namespace {

using vorn::views::TermKey;

// Left margin of every piece; the wrapping width is COLS minus this.
constexpr int kIndent = 4;

// The lines as they are drawn, each cut into pieces that fit the terminal's width, and
// fetched as far as the screen shown needs them.
class Pager {
public:
    // An empty more function sets m_ended from the start, so fill never calls it.
    Pager(std::vector<std::string>& lines, const MoreLines& more)
        : m_lines(lines), m_more(more), m_ended(!more) {}

    // Wrapped again when the terminal's width has changed, and for lines added since.
    const std::vector<std::wstring>& pieces() {
        // At least 1, so substr always advances; with COLS 84 each piece holds 80 characters.
        const auto room = static_cast<std::size_t>(std::max(1, COLS - kIndent));
        // Breaks depend on the width, so a new width rewraps every line from the first.
        if (room != m_room) {
            m_room = room;
            m_pieces.clear();
            m_wrapped = 0;
        }
        // Lines before m_wrapped are taken as unchanged; only lines appended since the last call
        // are wrapped.
        for (; m_wrapped < m_lines.size(); ++m_wrapped) {
            const std::wstring shown = utf8_wide(m_lines[m_wrapped]);
            std::size_t start = 0;
            // do-while gives an empty line one empty piece, so blank lines keep their row; a
            // 170-character line at room 80 gives pieces of 80, 80 and 10.
            do {
                m_pieces.push_back(shown.substr(start, m_room));
                start += m_room;
            } while (start < shown.size());
        }
        return m_pieces;
    }

    // Fetches until count pieces are there or nothing is left.
    void fill(std::size_t count) {
        // Counts pieces, not lines; a call of more that adds nothing just loops again.
        while (!m_ended && pieces().size() < count) {
            m_ended = !m_more(m_lines);
        }
    }

    bool ended() const { return m_ended; }

private:
    // References: the caller's vector keeps what was fetched after paging, and Pager must not
    // outlive lines or more.
    std::vector<std::string>& m_lines;
    const MoreLines& m_more;
    bool m_ended;
    // 0 never equals a computed room, so the first pieces() call always wraps.
    std::size_t m_room = 0;
    std::size_t m_wrapped = 0; // lines wrapped into m_pieces
    std::vector<std::wstring> m_pieces;
};

// Row 0 holds the bold heading, rows 1 to rows hold pieces from top, and the bottom row holds the
// status line.
void draw_screen(const std::string& heading, const std::vector<std::wstring>& pieces,
                 std::size_t top, std::size_t rows, bool ended) {
    erase();
    attrset(A_BOLD);
    const std::wstring title = utf8_wide(heading);
    mvaddnwstr(0, 2, title.c_str(), std::max(0, COLS - 2));
    attrset(A_NORMAL);
    // The last screen may be short: end stops at the pieces there are.
    const std::size_t end = std::min(pieces.size(), top + rows);
    for (std::size_t i = top; i < end; ++i) {
        mvaddnwstr(static_cast<int>(i - top) + 1, kIndent, pieces[i].c_str(),
                   static_cast<int>(pieces[i].size()));
    }
    // Only when nothing is left to fetch and the final piece is on screen is "Space: more" left
    // out.
    const bool last = ended && end >= pieces.size();
    const std::string where = "-- lines " + std::to_string(top + 1) + "-" + std::to_string(end) +
                              " of " + std::to_string(pieces.size()) + (ended ? "" : " so far") +
                              (last ? "" : "; Space: more") + (top > 0 ? "  b: back" : "") +
                              "  q: menu --";
    attrset(A_REVERSE);
    mvaddnstr(LINES - 1, 0, where.c_str(), std::max(0, COLS - 1));
    attrset(A_NORMAL);
    curs_set(0);
    refresh();
}

bool is_character(const vorn::views::TermEvent& event, char wanted) {
    return event.key == TermKey::character && event.character == wanted;
}

} // namespace

// Calls more until lines holds LINES entries (at least 1) or more reports nothing left; returns
// more's last answer, true when a full screen was reached with more still to come or lines already
// held one.
bool fetch_screen(std::vector<std::string>& lines, const MoreLines& more) {
    bool going = true;
    while (going && lines.size() < static_cast<std::size_t>(std::max(1, LINES))) {
        going = more(lines);
    }
    return going;
}

void page_through(const std::string& heading, std::vector<std::string>& lines,
                  const MoreLines& more) {
    Pager pager(lines, more);
    std::size_t top = 0;
    for (;;) {
        // Measured again each time: the terminal may have been resized.
        const std::size_t rows = static_cast<std::size_t>(std::max(1, LINES - 2));
        pager.fill(top + rows);
        const std::size_t count = pager.pieces().size();
        // Keeps the last screen full: 50 pieces, 22 rows and top 44 give top 28; the End key's top
        // of count is clamped the same way.
        top = std::min(top, count > rows ? count - rows : 0);
        draw_screen(heading, pager.pieces(), top, rows, pager.ended());
        vorn::views::TermEvent event;
        const vorn::views::Input input = vorn::views::read_input(event);
        // Loops to draw again at the new size without acting on a key.
        if (input == vorn::views::Input::redraw) {
            continue;
        }
        if (input == vorn::views::Input::ended || event.key == TermKey::escape ||
            is_character(event, 'q') || is_character(event, 'Q')) {
            return;
        }
        const bool forward =
            event.key == TermKey::enter || event.key == TermKey::down || is_character(event, ' ');
        const bool back = event.key == TermKey::up || is_character(event, 'b');
        // Forward on the last screen, with nothing left to fetch, leaves the pager.
        if (forward && pager.ended() && top + rows >= count) {
            return; // past the last screen: back to the menu
        }
        if (forward) {
            // Down moves one piece and Space or Enter moves a screen; a top past the end is
            // clamped on the next pass.
            top += event.key == TermKey::down ? 1 : rows;
        } else if (back) {
            // Subtracting at most top keeps the unsigned value from wrapping below zero.
            top -= std::min(top, event.key == TermKey::up ? std::size_t{1} : rows);
        } else if (event.key == TermKey::home) {
            top = 0;
        } else if (event.key == TermKey::end) {
            // The largest size_t makes fill fetch until more reports nothing left.
            pager.fill(static_cast<std::size_t>(-1)); // the person asked for the end
            top = pager.pieces().size();
        }
    }
}

} // namespace vornconfig
