/*
 * Draws each kind of control into its screen cells for the dialog painter: static texts, edits,
 * buttons, combo boxes with their dropped list, and list views. Scroll positions for edits and
 * list views live in PaintState maps keyed by the control's handle, so they survive from one paint
 * to the next. Each draw corrects them to keep the caret or the current row in view. A dropped
 * combo's list pushes its own regions here, after the dialog has registered every other control's.
 */
#include "terminal_controls.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "kernel/codepage.h"
#include "terminal_draw.h"
#include "terminal_paint.h"

namespace vorn::views {

using user::Window;

void paint_static(const Window& control, const Cells& cells) {
    int marked = -1;
    const std::string shown = without_marks(plain(control.text), marked);
    // Text wraps to the control's width, and lines beyond its height are not drawn.
    const std::vector<std::string> lines = wrap_text(shown, cells.width);
    for (int i = 0; i < std::min(cells.height, static_cast<int>(lines.size())); ++i) {
        put(cells.row + i, cells.column, lines[static_cast<std::size_t>(i)], cells.width,
            dimmed(control));
    }
    // The access key is underlined only when it falls on the first line, at the position that
    // without_marks reports.
    if (marked >= 0 && !lines.empty() && marked < static_cast<int>(lines[0].size())) {
        put(cells.row, cells.column + marked, shown.substr(static_cast<std::size_t>(marked), 1), 1,
            dimmed(control) | A_UNDERLINE);
    }
}

// A byte of code-page text takes a cell (a double-byte character two), and the text is
// drawn and scrolled by whole characters, so no character shows in halves.
void paint_edit(PaintState& state, const Window& edit, bool focused, const Cells& cells,
                int& cursorRow, int& cursorColumn) {
    const std::string_view text(edit.text.data(), edit.text.size());
    // A password shows one star per byte, so the stars line up with the byte positions used for
    // scrolling and selection below.
    const std::string shown =
        edit.password() ? std::string(edit.text.size(), '*') : plain(edit.text);
    const kernel::CodePage& page = kernel::process_code_page();
    // Two cells go to the brackets, so a 12-cell edit shows 10 bytes.
    const int inner = std::max(1, cells.width - 2);
    const auto width = static_cast<std::size_t>(inner);
    std::size_t& offset = state.editOffset[edit.handle];
    // The caret is the selection end moved back to the start of its character, so it never points
    // inside a double-byte character.
    const std::size_t caret = page.character_start(text, std::min(edit.selEnd, text.size()));
    if (caret < offset) {
        offset = caret;
    }
    // Scrolls so the caret stays in view: caret 25 with width 10 and offset 0 gives offset 16,
    // putting the caret in the last cell.
    if (caret >= offset + width) {
        offset = caret - width + 1;
    }
    offset = std::min(offset, text.size());
    // An offset inside a double-byte character moves on to the next character's start, so no half
    // character shows at the left.
    if (const std::size_t start = page.character_start(text, offset); start != offset) {
        offset = start + page.character_length(text, start);
    }
    const attr_t base = edit.enabled() ? A_UNDERLINE : A_DIM;
    // "<" and ">" replace the brackets when text lies beyond the left or right edge.
    put(cells.row, cells.column, offset > 0 ? "<" : "[", 1, dimmed(edit));
    const bool more = text.size() > offset + width;
    put(cells.row, cells.column + inner + 1, more ? ">" : "]", 1, dimmed(edit));
    fill(Cells{cells.row, cells.column + 1, 1, inner}, base);
    const std::size_t from = std::min(edit.selStart, edit.selEnd);
    const std::size_t to = std::max(edit.selStart, edit.selEnd);
    for (std::size_t i = offset; i < text.size();) {
        const std::size_t length = page.character_length(text, i);
        // A character that would cross the right edge is left out whole.
        if (i + length > offset + width) {
            break;
        }
        // Selection shows only while the edit is focused. It is a byte range between selStart and
        // selEnd, taken in either order.
        const bool selected = focused && i >= from && i < to;
        put(cells.row, cells.column + 1 + static_cast<int>(i - offset), shown.substr(i, length),
            static_cast<int>(length), selected ? base | A_REVERSE : base);
        i += length;
    }
    if (focused) {
        cursorRow = cells.row;
        // The cursor goes to the caret's cell, counted from the scrolled offset.
        cursorColumn = cells.column + 1 + static_cast<int>(caret - offset);
    }
}

void paint_button(const Window& button, bool focused, const Cells& cells) {
    int marked = -1;
    const std::string name = without_marks(plain(button.text), marked);
    const bool byDefault = button.default_button();
    // The default button is drawn as "< name >" and in bold.
    const std::string shown = (byDefault ? "< " : "[ ") + name + (byDefault ? " >" : " ]");
    // Centred in its cells, or at the left edge when too wide.
    const int column =
        cells.column + std::max(0, (cells.width - static_cast<int>(shown.size())) / 2);
    attr_t attributes = dimmed(button);
    if (byDefault) {
        attributes |= A_BOLD;
    }
    if (focused) {
        attributes |= A_REVERSE;
    }
    // The width runs to the right end of the cells, so a name that is too wide is cut there.
    put(cells.row, column, shown, cells.column + cells.width - column, attributes);
    if (marked >= 0) {
        put(cells.row, column + 2 + marked, name.substr(static_cast<std::size_t>(marked), 1), 1,
            attributes | A_UNDERLINE);
    }
}

void paint_combo(PaintState& state, const Window& combo, bool focused, const Cells& cells) {
    // A selection outside the items, such as -1, shows an empty field.
    const std::string chosen =
        combo.selection >= 0 && combo.selection < static_cast<int>(combo.items.size())
            ? combo.items[static_cast<std::size_t>(combo.selection)]
            : "";
    const int inner = std::max(1, cells.width - 4);
    std::string shown = "[" + chosen.substr(0, static_cast<std::size_t>(inner));
    // Pads so that " v]" ends at the right edge: a width of 10 gives "[" plus 6 cells plus " v]".
    shown.resize(static_cast<std::size_t>(inner) + 1, ' ');
    shown += " v]";
    attr_t attributes = dimmed(combo);
    if (focused) {
        attributes |= A_REVERSE;
    }
    put(cells.row, cells.column, shown, cells.width, attributes);
    if (state.dropped != combo.handle) {
        return;
    }
    // The list drops down below, over whatever is there, as far as the screen allows.
    const int count = static_cast<int>(combo.items.size());
    // The list is limited to the room below on the dialog rows, less 3 cells for the combo line
    // and the frame, and shows at least one row.
    const int shownRows = std::max(1, std::min(count, dialog_rows() - cells.row - 3));
    // Scrolls so dropIndex sits in the last shown row once it passes the first screenful. With 10
    // entries, 4 rows and dropIndex 6, first is 3 and entries 3 to 6 show.
    const int first =
        std::clamp(state.dropIndex - shownRows + 1, 0, std::max(0, count - shownRows));
    const Cells box{cells.row + 1, cells.column, shownRows + 2, cells.width};
    frame(box, "");
    for (int i = 0; i < shownRows && first + i < count; ++i) {
        const int entry = first + i;
        const Cells line{box.row + 1 + i, box.column + 1, 1, box.width - 2};
        put(line.row, line.column, combo.items[static_cast<std::size_t>(entry)], line.width,
            entry == state.dropIndex ? A_REVERSE : A_NORMAL);
        // Each entry's line becomes a drop_item hit that carries its index.
        state.regions.push_back({line, Hit{Hit::drop_item, combo.handle, entry}});
    }
    state.regions.push_back({box, Hit{Hit::nothing, nullptr, 0}});
}

// The values of the current row that its column or the box cuts short, each whole on
// lines of its own below the row.
void add_whole_values(std::vector<std::pair<std::string, int>>& body,
                      const std::vector<std::string>& texts, const std::vector<int>& widths,
                      int sideways, int boxWidth) {
    // start is each column's left edge in the box after sideways scrolling, and shown is how many
    // of its cells stay visible. A value longer than that is repeated whole, wrapped to the box
    // width less its two-blank indent.
    int start = -sideways; // where each column begins in the box
    for (std::size_t c = 0; c < texts.size() && c < widths.size(); ++c) {
        const int shown = std::min(widths[c], boxWidth - start);
        start += widths[c] + 1;
        if (static_cast<int>(texts[c].size()) > shown) {
            for (const std::string& part : wrap_text(texts[c], boxWidth - 2)) {
                body.emplace_back("  " + part, 0);
            }
        }
    }
}

void paint_list(PaintState& state, const DialogGrid& grid, const Window& list, bool focused,
                const Cells& cells) {
    std::vector<int> widths;
    int total = 0;
    for (const auto& column : list.columns) {
        // Column width in cells comes from pixel width through dialog units and the grid's units
        // per column, and is at least 3. One blank follows each column.
        const int width = std::max(3, pixels_to_dlu_x(column.width) / grid.dlu_per_column());
        widths.push_back(width);
        total += width + 1;
    }
    int& sideways = state.listColumn[list.handle];
    // Sideways scroll is clamped so the last column can reach the right edge but go no further.
    sideways = std::clamp(sideways, 0, std::max(0, total - cells.width));
    int& first = state.listRow[list.handle];
    const int bodyRows = std::max(0, cells.height - 1);
    // Focused, any row may be the current one at the top; else the rows fill the box.
    const int lastFirst = static_cast<int>(list.rows.size()) - (focused ? 1 : bodyRows);
    first = std::clamp(first, 0, std::max(0, lastFirst));
    // Builds one line from all columns, each cut to its width, then drops the cells scrolled off
    // to the left.
    auto line_of = [&](auto cell) {
        std::string line;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            line += cut_to(cell(c), widths[c]) + " ";
        }
        return line.size() > static_cast<std::size_t>(sideways)
                   ? line.substr(static_cast<std::size_t>(sideways))
                   : std::string();
    };
    const std::string heading = line_of([&](std::size_t c) { return list.columns[c].heading; });
    put(cells.row, cells.column, cut_to(heading, cells.width), cells.width,
        (focused ? A_REVERSE : A_UNDERLINE) | dimmed(list));
    // Focused, the first row shown is the current one (reversed; Up and Down move it), and a
    // value its column or the box cuts short follows whole on lines of its own.
    std::vector<std::pair<std::string, int>> body;
    // Stops once body fills the body rows, counting the extra whole-value lines.
    for (auto row = static_cast<std::size_t>(first);
         row < list.rows.size() && static_cast<int>(body.size()) < bodyRows; ++row) {
        const std::vector<std::string>& texts = list.rows[row];
        const bool current = focused && row == static_cast<std::size_t>(first);
        body.emplace_back(
            line_of([&](std::size_t c) { return c < texts.size() ? texts[c] : std::string(); }),
            current ? A_REVERSE : 0);
        if (current) {
            add_whole_values(body, texts, widths, sideways, cells.width);
        }
    }
    // Rows past the body are drawn blank, which clears the rest of the box.
    for (int r = 0; r < bodyRows; ++r) {
        const auto at = static_cast<std::size_t>(r);
        const std::string line = at < body.size() ? body[at].first : std::string();
        const int attributes = at < body.size() ? body[at].second : 0;
        put(cells.row + 1 + r, cells.column, cut_to(line, cells.width), cells.width,
            dimmed(list) | attributes);
    }
    // Marks for what lies beyond the edges.
    if (sideways > 0) {
        // The edge marks overwrite the heading's first and last cells.
        put(cells.row, cells.column, "<", 1, A_BOLD | A_REVERSE);
    }
    if (total - sideways > cells.width) {
        put(cells.row, cells.column + cells.width - 1, ">", 1, A_BOLD | A_REVERSE);
    }
}

} // namespace vorn::views
