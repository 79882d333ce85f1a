#include "terminal_paint.h"

#include <algorithm>
#include <curses.h>

#include "terminal_controls.h"
#include "terminal_draw.h"
#include "user/input.h"
#include "user/modal.h"
#include "user/window.h"

namespace vorn::views {

namespace {

using user::Window;
using user::WindowClass;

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
    int boxColumn = right - 4;
    if (dialog.style & WS_SYSMENU) {
        put(outline.row, boxColumn, "[x]", 3, A_NORMAL);
        state.regions.push_back({Cells{outline.row, boxColumn, 1, 3}, Hit{Hit::close_box}});
        boxColumn -= 3;
    }
    if ((dialog.exStyle & WS_EX_CONTEXTHELP) || (dialog.style & DS_CONTEXTHELP)) {
        put(outline.row, boxColumn, "[?]", 3, A_NORMAL);
        state.regions.push_back({Cells{outline.row, boxColumn, 1, 3}, Hit{Hit::help_box}});
    }
    if (state.busy) {
        put(outline.row + outline.height - 1, outline.column + 2, " Busy... ", 9, A_REVERSE);
    }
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
    std::stable_partition(controls.begin(), controls.end(), [](const Window* control) {
        return control->windowClass == WindowClass::static_text;
    });
    const Window* droppedCombo = nullptr;
    for (const Window* control : controls) {
        const Cells cells = on_screen(grid, grid.cells_of(control->rect));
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
        state.regions.push_back({cells, Hit{Hit::control, control->handle, 0}});
    }
    if (droppedCombo) {
        const Cells cells = on_screen(grid, grid.cells_of(droppedCombo->rect));
        state.regions.push_back({Cells{cells.row, cells.column, 1, cells.width},
                                 Hit{Hit::control, droppedCombo->handle, 0}});
        paint_combo(state, *droppedCombo, dialog.focus == droppedCombo->handle,
                    Cells{cells.row, cells.column, 1, cells.width});
    }
    if (state.pointerKeys) {
        // The pointer shows as the cell under it, reversed, whatever is drawn there.
        const Cells& frame = grid.frame();
        mvchgat(frame.row + 1 + state.pointerRow, frame.column + 1 + state.pointerColumn, 1,
                A_REVERSE | A_BOLD, 0, nullptr);
    }
}

const char* icon_of(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return "(X)";
    case MB_ICONQUESTION:
        return "(?)";
    case MB_ICONEXCLAMATION:
        return "(!)";
    case MB_ICONASTERISK:
        return "(i)";
    default:
        return "";
    }
}

const char* button_name(int button) {
    switch (button) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDYES:
        return "Yes";
    default:
        return "No";
    }
}

void paint_message_box(PaintState& state, const Window& box) {
    const std::string icon = icon_of(box.style);
    const int indent = icon.empty() ? 0 : static_cast<int>(icon.size()) + 2;
    const std::vector<int> buttons = message_box_buttons(box.style);
    int buttonsWidth = 0;
    for (int button : buttons) {
        buttonsWidth += static_cast<int>(std::string(button_name(button)).size()) + 5;
    }
    const int most = std::max(20, COLS - 4);
    const std::string text = plain(box.text);
    int longest = 0;
    for (const std::string& line : wrap_text(text, most - 4 - indent)) {
        longest = std::max(longest, static_cast<int>(line.size()));
    }
    const int width = std::min(most, std::max({longest + indent + 4, buttonsWidth + 4,
                                               static_cast<int>(box.caption.size()) + 12}));
    const std::vector<std::string> lines = wrap_text(text, width - 4 - indent);
    const int height = std::min(dialog_rows(), static_cast<int>(lines.size()) + 5);
    const Cells outline{std::max(0, (dialog_rows() - height) / 2), std::max(0, (COLS - width) / 2),
                        height, width};
    frame(outline, box.caption);
    state.regions.push_back({outline, Hit{Hit::nothing}});
    if (!icon.empty()) {
        put(outline.row + 2, outline.column + 2, icon, indent, A_BOLD);
    }
    for (int i = 0; i < static_cast<int>(lines.size()) && i < height - 5; ++i) {
        put(outline.row + 2 + i, outline.column + 2 + indent, lines[static_cast<std::size_t>(i)],
            width - 4 - indent, A_NORMAL);
    }
    int column = outline.column + std::max(1, (width - buttonsWidth) / 2);
    const int row = outline.row + height - 2;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const std::string shown = std::string("[ ") + button_name(buttons[i]) + " ]";
        const bool focused = static_cast<int>(i) == state.boxButton;
        put(row, column, shown, static_cast<int>(shown.size()), focused ? A_REVERSE : A_NORMAL);
        state.regions.push_back({Cells{row, column, 1, static_cast<int>(shown.size())},
                                 Hit{Hit::box_button, nullptr, buttons[i]}});
        column += static_cast<int>(shown.size()) + 1;
    }
}

void paint_status(const PaintState& state, bool box) {
    const char* hints = box                 ? "Enter: answer  Tab: next button  Esc: cancel"
                        : state.pointerKeys ? "Arrow keys: move the pointer (each step is a mouse "
                                              "move)  F2/Ctrl+P: arrow keys back  Enter: default "
                                              "button  Esc: cancel"
                                            : "Tab/Shift+Tab: move  Enter: default button  Esc: "
                                              "cancel  F2/Ctrl+P: arrow keys move the pointer  "
                                              "Space: press  F1: help  Alt+letter: go to";
    const std::string& line = state.status.empty() ? std::string(hints) : state.status;
    put(LINES - 1, 0, cut_to(line, COLS), COLS, state.status.empty() ? A_DIM : A_BOLD);
}

} // namespace

std::vector<int> message_box_buttons(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    default:
        return {IDOK};
    }
}

std::vector<std::string> wrap_text(const std::string& text, int width) {
    std::vector<std::string> lines;
    const auto room = static_cast<std::size_t>(std::max(1, width));
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t newline = text.find('\n', start);
        std::string paragraph =
            text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        while (paragraph.size() > room) {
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
    return DialogGrid(window ? window->rect : RECT{0, 0, 1, 1}, COLS, dialog_rows());
}

void paint(PaintState& state) {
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
        cursorRow = -1;
    }
    paint_status(state, box);
    if (cursorRow >= 0 && !state.busy && !state.dropped) {
        move(cursorRow, cursorColumn);
        curs_set(1);
    } else {
        curs_set(0);
    }
    refresh();
}

Hit hit_at(const PaintState& state, int column, int row) {
    for (auto it = state.regions.rbegin(); it != state.regions.rend(); ++it) {
        const Cells& cells = it->cells;
        if (row >= cells.row && row < cells.row + cells.height && column >= cells.column &&
            column < cells.column + cells.width) {
            return it->hit;
        }
    }
    return Hit{};
}

} // namespace vorn::views
