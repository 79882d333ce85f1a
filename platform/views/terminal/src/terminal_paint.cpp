/*
 * Draws the active dialog, any open message box over it, and the status line with curses. Each
 * drawn area is recorded in PaintState::regions together with the hit it stands for. paint first
 * clears the regions and the screen, then draws the dialog, then the message box, then the status
 * line, and last places or hides the cursor. Within the dialog, static texts are drawn before
 * other controls, and a dropped combo comes last of all. Regions are pushed in drawing order, so
 * hit_at searches them from the back and the topmost area wins. left_click combines hit_at with
 * PaintState::leftPress to turn a press and a release into one click.
 */
#include "terminal_paint.h"

#include <algorithm>
#include <curses.h>
#include <initializer_list>

#include "terminal_controls.h"
#include "terminal_draw.h"
#include "user/input.h"
#include "user/message_box_description.h"
#include "user/modal.h"
#include "user/window.h"

namespace vorn::views {

namespace {

using user::Window;
using user::WindowClass;

// Moves client cells past the frame's origin and its border. The width is trimmed so the control
// stops before the frame's right edge; a control starting at or past that edge gets width 0.
Cells on_screen(const DialogGrid& grid, const Cells& client) {
    Cells cells = client;
    cells.row += grid.frame().row + 1;
    cells.column += grid.frame().column + 1;
    const int lastColumn = grid.frame().column + grid.frame().width - 1;
    cells.width = std::max(0, std::min(cells.width, lastColumn - cells.column));
    return cells;
}

// The frame with the caption's boxes and the busy mark.
void paint_frame(PaintState& state, const Window& dialog, const Cells& outline) {
    frame(outline, plain(dialog.text));
    const int right = outline.column + outline.width - 1;
    // The caption boxes are placed right to left, starting four cells before the frame's corner.
    // With a close box, the help box moves three cells further left so the two do not overlap.
    int boxColumn = right - 4;
    if (dialog.style & WS_SYSMENU) {
        put(outline.row, boxColumn, "[x]", 3, A_NORMAL);
        // Registered as a region so a click on the box reports close_box.
        state.regions.push_back({Cells{outline.row, boxColumn, 1, 3}, Hit{Hit::close_box}});
        boxColumn -= 3;
    }
    if ((dialog.exStyle & WS_EX_CONTEXTHELP) || (dialog.style & DS_CONTEXTHELP)) {
        put(outline.row, boxColumn, "[?]", 3, A_NORMAL);
        state.regions.push_back({Cells{outline.row, boxColumn, 1, 3}, Hit{Hit::help_box}});
    }
    // A message box takes the person's attention: the mark waits until it has gone.
    if (state.busy && !user::message_box_open()) {
        // Drawn on the frame's bottom edge, two cells in from its left corner.
        put(outline.row + outline.height - 1, outline.column + 2, " Busy... ", 9, A_REVERSE);
    }
}

// A label's cells: on its field's row when it names the field beside it (its text ends
// with ':'), so the two read as one line.
Cells label_cells(const DialogGrid& grid, const Window& label,
                  const std::vector<const Window*>& controls) {
    Cells cells = grid.cells_of(label.rect);
    const std::string text = plain(label.text);
    // Trailing blanks are ignored, so "Name: " still names a field. Empty or all-blank text keeps
    // its own cells.
    const std::size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos || text[end] != ':') {
        return cells;
    }
    for (const Window* field : controls) {
        // Only edit and combo boxes count as fields, and the first match in child order wins.
        if ((field->windowClass == WindowClass::edit ||
             field->windowClass == WindowClass::combo_box) &&
            beside_field(label.rect, field->rect)) {
            // Only the row changes; the label keeps its own column and width.
            cells.row = grid.cells_of(field->rect).row;
            break;
        }
    }
    return cells;
}

void paint_dialog(PaintState& state, const Window& dialog, int& cursorRow, int& cursorColumn) {
    const DialogGrid grid(dialog.rect, COLS, dialog_rows());
    paint_frame(state, dialog, grid.frame());
    // Statics first, so that a control drawn over a text's spare room wins.
    std::vector<const Window*> controls;
    for (HWND child : dialog.children) {
        const Window* control = user::find_window(child);
        if (control && control->visible()) {
            controls.push_back(control);
        }
    }
    // stable_partition moves the statics to the front and keeps child order within each group.
    // Later controls in a group still paint over earlier ones.
    std::stable_partition(controls.begin(), controls.end(), [](const Window* control) {
        return control->windowClass == WindowClass::static_text;
    });
    const Window* droppedCombo = nullptr;
    for (const Window* control : controls) {
        // Statics are placed through label_cells so they can share a field's row; other controls
        // use their rectangle's cells directly.
        const Cells cells = on_screen(grid, control->windowClass == WindowClass::static_text
                                                ? label_cells(grid, *control, controls)
                                                : grid.cells_of(control->rect));
        const bool focused = dialog.focus == control->handle;
        switch (control->windowClass) {
        case WindowClass::static_text:
            paint_static(*control, cells);
            break;
        case WindowClass::edit:
            paint_edit(state, *control, focused, cells, cursorRow, cursorColumn);
            break;
        case WindowClass::button:
            paint_button(*control, focused, cells);
            break;
        case WindowClass::combo_box:
            if (state.dropped == control->handle) {
                droppedCombo = control;
                // Skipped here, region included, so its dropped list is painted after every other
                // control and lies on top.
                continue;
            }
            paint_combo(state, *control, focused, Cells{cells.row, cells.column, 1, cells.width});
            break;
        case WindowClass::list_view:
            paint_list(state, grid, *control, focused, cells);
            break;
        default:
            break;
        }
        // Each control drawn in this loop gets a region covering its cells, so a click anywhere
        // inside it reports that control.
        state.regions.push_back({cells, Hit{Hit::control, control->handle, 0}});
    }
    if (droppedCombo) {
        // The dropped combo's line is registered first. paint_combo then pushes the list's
        // regions, which therefore lie above it and above every other control.
        const Cells cells = on_screen(grid, grid.cells_of(droppedCombo->rect));
        state.regions.push_back({Cells{cells.row, cells.column, 1, cells.width},
                                 Hit{Hit::control, droppedCombo->handle, 0}});
        paint_combo(state, *droppedCombo, dialog.focus == droppedCombo->handle,
                    Cells{cells.row, cells.column, 1, cells.width});
    }
    if (state.pointerKeys) {
        // The pointer shows as the cell under it, reversed, whatever is drawn there.
        const Cells& frame = grid.frame();
        // mvchgat changes the attributes of what is already in the cell without rewriting its
        // character. The pointer's client cell is offset past the frame and its border.
        mvchgat(frame.row + 1 + state.pointerRow, frame.column + 1 + state.pointerColumn, 1,
                A_REVERSE | A_BOLD, 0, nullptr);
    }
}

// An unknown icon yields the empty string, which paint_message_box takes as no icon and no indent.
const char* icon_of(user::MessageBoxIcon icon) {
    switch (icon) {
    case user::MessageBoxIcon::error:
        return "(X)";
    case user::MessageBoxIcon::question:
        return "(?)";
    case user::MessageBoxIcon::warning:
        return "(!)";
    case user::MessageBoxIcon::information:
        return "(i)";
    default:
        return "";
    }
}

// Each button as "[ name ]" and a blank after it.
int buttons_width(const user::MessageBoxDescription& description) {
    int width = 0;
    for (int i = 0; i < description.buttonCount; ++i) {
        // "[ " + name + " ]" is the name plus 4 cells, plus one blank after it: a button named OK
        // takes 7 cells.
        width += static_cast<int>(std::string(description.buttons[i].name).size()) + 5;
    }
    return width;
}

// The buttons on their row, the focused one reversed and each access key underlined.
void paint_box_buttons(PaintState& state, const user::MessageBoxDescription& description,
                       const Cells& outline) {
    const int buttonsWidth = buttons_width(description);
    // Centred in the frame, but at least one cell in from the left edge when the buttons are wider
    // than the frame.
    int column = outline.column + std::max(1, (outline.width - buttonsWidth) / 2);
    // The row just above the frame's bottom edge.
    const int row = outline.row + outline.height - 2;
    for (int i = 0; i < description.buttonCount; ++i) {
        const user::MessageBoxButton& button = description.buttons[i];
        int marked = -1;
        const std::string shown = "[ " + without_marks(button.text, marked) + " ]";
        const int width = static_cast<int>(shown.size());
        put(row, column, shown, width, i == state.boxButton ? A_REVERSE : A_NORMAL);
        if (marked >= 0) {
            // The access key is after "[ ", hence the +2 past the position that without_marks
            // reports.
            mvchgat(row, column + 2 + marked, 1,
                    A_UNDERLINE | (i == state.boxButton ? A_REVERSE : 0), 0, nullptr);
        }
        state.regions.push_back(
            {Cells{row, column, 1, width}, Hit{Hit::box_button, nullptr, button.answer}});
        column += width + 1;
    }
}

void paint_message_box(PaintState& state, const Window& box) {
    const user::MessageBoxDescription description = user::describe_message_box(box.style);
    const std::string icon = icon_of(description.icon);
    const int indent = icon.empty() ? 0 : static_cast<int>(icon.size()) + 2;
    const int buttonsWidth = buttons_width(description);
    // The widest box is four cells narrower than the screen, but never narrower than 20.
    const int most = std::max(20, COLS - 4);
    const std::string text = plain(box.text);
    int longest = 0;
    // A first wrap at the widest room finds the longest line, which helps set the box width. The
    // text is wrapped again at the chosen width, because a narrower box can break lines
    // differently.
    for (const std::string& line : wrap_text(text, most - 4 - indent)) {
        longest = std::max(longest, static_cast<int>(line.size()));
    }
    const int width = std::min(most, std::max({longest + indent + 4, buttonsWidth + 4,
                                               static_cast<int>(box.caption.size()) + 12}));
    const std::vector<std::string> lines = wrap_text(text, width - 4 - indent);
    // Five rows besides the text: the top edge, a blank row, a blank row before the buttons, the
    // button row and the bottom edge. The height is capped at dialog_rows, so lines past height-5
    // are not drawn.
    const int height = std::min(dialog_rows(), static_cast<int>(lines.size()) + 5);
    const Cells outline{std::max(0, (dialog_rows() - height) / 2), std::max(0, (COLS - width) / 2),
                        height, width};
    frame(outline, box.caption);
    // A region for the whole box, pushed before its buttons, catches clicks on its empty parts so
    // they do not reach the dialog beneath.
    state.regions.push_back({outline, Hit{Hit::nothing}});
    if (!icon.empty()) {
        put(outline.row + 2, outline.column + 2, icon, indent, A_BOLD);
    }
    for (int i = 0; i < static_cast<int>(lines.size()) && i < height - 5; ++i) {
        put(outline.row + 2 + i, outline.column + 2 + indent, lines[static_cast<std::size_t>(i)],
            width - 4 - indent, A_NORMAL);
    }
    paint_box_buttons(state, description, outline);
}

void paint_status(const PaintState& state, bool box) {
    // The last cell is left alone: writing it would scroll some terminals.
    const int width = COLS - 1;
    // One hint set each for a message box, for pointer keys and for normal use. fitted_hints
    // keeps, in order, those that fit.
    const std::string hints =
        box ? fitted_hints({"Enter: answer", "Tab: next button", "Esc: cancel"}, width)
        : state.pointerKeys
            ? fitted_hints({"Arrow keys, letters: move the pointer", "F2: keys back", "Esc: cancel",
                            "Enter: default button", "hold a key down to go on", "Ctrl+P: as F2"},
                           width)
            : fitted_hints({"Tab/Shift+Tab: move", "Esc: cancel", "F2: arrow keys move the pointer",
                            "Enter: default button", "Space: press", "F1: help",
                            "Alt+letter: go to", "Ctrl+P: as F2"},
                           width);
    // A status message replaces the hints and is shown bold; the hints are shown dim.
    const std::string& line = state.status.empty() ? hints : state.status;
    put(LINES - 1, 0, cut_to(line, COLS), COLS, state.status.empty() ? A_DIM : A_BOLD);
}

} // namespace

std::string fitted_hints(std::initializer_list<const char*> hints, int width) {
    std::string line;
    for (const char* hint : hints) {
        // Each hint is tried in turn; one that does not fit is skipped, and a later, shorter one
        // may still fit. At width 20, "Enter: answer" (13) is kept. "Tab: next button" would make
        // 31 and is skipped, and "Esc: cancel" would make 26 and is skipped too.
        const std::string next = line.empty() ? std::string(hint) : line + "  " + hint;
        if (static_cast<int>(next.size()) <= width) {
            line = next;
        }
    }
    return line;
}

std::vector<std::string> wrap_text(const std::string& text, int width) {
    std::vector<std::string> lines;
    // A width below 1 counts as 1, so every pass of the inner loop shortens the paragraph.
    const auto room = static_cast<std::size_t>(std::max(1, width));
    std::size_t start = 0;
    // Splits at newlines, and each paragraph, even an empty one, yields at least one line. Empty
    // text gives one empty line, and "a\n" gives "a" and "".
    while (start <= text.size()) {
        const std::size_t newline = text.find('\n', start);
        std::string paragraph =
            text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        while (paragraph.size() > room) {
            // Finds the last blank at or before position room; that blank is dropped and the line
            // ends before it. With no blank, or one only at position 0, the cut falls hard at room
            // characters. At width 8, "hello world" gives "hello" and "world".
            std::size_t cut = paragraph.rfind(' ', room);
            const bool atBlank = cut != std::string::npos && cut > 0;
            if (!atBlank) {
                cut = room;
            }
            lines.push_back(paragraph.substr(0, cut));
            paragraph.erase(0, atBlank ? cut + 1 : cut);
        }
        lines.push_back(paragraph);
        if (newline == std::string::npos) {
            break;
        }
        start = newline + 1;
    }
    return lines;
}

DialogGrid grid_of(HWND dialog) {
    const Window* window = user::find_window(dialog);
    // A dialog that is not found gets a 1x1-pixel rectangle, so a grid can still be built.
    return DialogGrid(window ? window->rect : RECT{0, 0, 1, 1}, COLS, dialog_rows());
}

void paint(PaintState& state) {
    // Regions are rebuilt on every paint, so hits always match what the screen shows now.
    state.regions.clear();
    erase();
    int cursorRow = -1;
    int cursorColumn = -1;
    if (const Window* dialog = user::find_window(user::active_dialog())) {
        paint_dialog(state, *dialog, cursorRow, cursorColumn);
    }
    const bool box = user::message_box_open();
    if (box) {
        if (const Window* window = user::find_window(user::innermost_modal())) {
            paint_message_box(state, *window);
        }
        // An open message box hides the dialog's edit cursor.
        cursorRow = -1;
    }
    paint_status(state, box);
    // The cursor shows only when a focused edit placed it, and not while busy or while a combo
    // list is down.
    if (cursorRow >= 0 && !state.busy && !state.dropped) {
        move(cursorRow, cursorColumn);
        curs_set(1);
    } else {
        curs_set(0);
    }
    refresh();
}

Hit hit_at(const PaintState& state, int column, int row) {
    // Searched from back to front, because the last region drawn is the topmost.
    for (auto it = state.regions.rbegin(); it != state.regions.rend(); ++it) {
        const Cells& cells = it->cells;
        if (row >= cells.row && row < cells.row + cells.height && column >= cells.column &&
            column < cells.column + cells.width) {
            return it->hit;
        }
    }
    // A default Hit, whose kind is nothing.
    return Hit{};
}

std::optional<Hit> left_click(PaintState& state, const TermEvent& event) {
    // Only left-button presses and releases count; moves and other buttons return nothing.
    if (event.button != MouseButton::left || (!event.pressed && !event.released)) {
        return std::nullopt;
    }
    const Hit hit = hit_at(state, event.column, event.row);
    if (event.pressed) {
        state.leftPress = hit;
        return std::nullopt;
    }
    const std::optional<Hit> pressed = state.leftPress;
    state.leftPress.reset();
    // A release reports a click only when its hit equals the pressed hit in kind, window and
    // index. A release with no recorded press gives nothing, since an empty optional never equals
    // a value.
    return pressed == hit ? pressed : std::nullopt;
}

} // namespace vorn::views
