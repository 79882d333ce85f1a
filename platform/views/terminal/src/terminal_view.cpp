#include "views/terminal_view.h"

#include <algorithm>
#include <curses.h>
#include <optional>
#include <string>

#include "terminal_file_dialog.h"
#include "terminal_keys.h"
#include "terminal_paint.h"
#include "user/input.h"
#include "user/modal.h"
#include "user/window.h"
#include "views/terminal_reader.h"
#include "views/terminal_screen.h"
#include "win32/user.h"

namespace vorn::views {

namespace {

using user::Window;
using user::WindowClass;

// The next event; whenever the terminal asks for it meanwhile (a resize, a continue after
// Ctrl-Z), draw paints the screen anew. False when the terminal is gone.
template <typename Draw> bool next_event(TermEvent& event, Draw draw) {
    for (;;) {
        switch (read_input(event)) {
        case Input::event:
            return true;
        case Input::redraw:
            draw();
            break;
        case Input::ended:
            return false;
        }
    }
}

bool is_space(const TermEvent& event) {
    return event.key == TermKey::character && event.character == ' ';
}

// A key pressed while the pointer has the keys is a flick of the mouse: the pointer goes
// this many cells of the dialog's own surface (passing over the controls that take the
// mouse themselves), each cell one mouse move, wrapping round at the client area's edges
// so that a key held down (auto-repeat) goes on. Each press's own moment is in the timing
// of its first move; the dialog's count of what it needs is its own.
constexpr int kStrokeCells = 8;

struct Step {
    int columns;
    int rows;
};

// An arrow's direction; a character's (a letter, a digit, a blank: any the terminal sends)
// follows from its code, so that keys struck at random go every way. Other keys keep their
// use.
std::optional<Step> stroke_step(const TermEvent& event) {
    static constexpr Step kWays[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    switch (event.key) {
    case TermKey::right:
        return kWays[0];
    case TermKey::down:
        return kWays[1];
    case TermKey::left:
        return kWays[2];
    case TermKey::up:
        return kWays[3];
    case TermKey::character: {
        const unsigned code = event.utf8Length > 0
                                  ? static_cast<unsigned char>(event.utf8[0]) +
                                        static_cast<unsigned char>(event.utf8[event.utf8Length - 1])
                                  : static_cast<unsigned char>(event.character);
        return kWays[code % 4];
    }
    default:
        return std::nullopt;
    }
}

class TerminalView final : public user::View {
public:
    bool step() override;
    void dialog_opened(HWND dialog) override;
    void dialog_closed(HWND dialog, INT_PTR code) override;
    void focus_changed(HWND control) override;
    void message_box_opened(const user::MessageBoxInfo& box) override;
    void beep(UINT type) override;
    void cursor_changed(bool wait) override;
    void help_shown(HWND window, UINT command, ULONG_PTR data) override;
    void menu_shown(HWND control) override;
    std::optional<std::string> choose_file(const user::FileDialogInfo& info) override;

private:
    // The view holds the terminal's screen while it shows anything (see terminal_screen.h).
    bool hold() {
        if (!m_holding) {
            m_holding = TerminalScreen::open();
        }
        return m_holding;
    }
    void let_go() {
        if (m_holding) {
            m_holding = false;
            TerminalScreen::close();
        }
    }
    void redraw() {
        if (m_holding) {
            paint(m_paint);
        }
    }
    void on_dialog(const TermEvent& event);
    void on_dropped(Window& combo, const TermEvent& event);
    void on_dropped_mouse(const Window& combo, const TermEvent& event);
    void on_mouse(Window& dialog, const TermEvent& event);
    // F2 or Ctrl+P hands the arrow keys to the pointer and back; false for other keys.
    bool pointer_keys(const TermEvent& event);
    // An arrow key or a character moves the pointer while it has the keys (see
    // stroke_step); false when it does not.
    bool move_pointer(const Window& dialog, const TermEvent& event);
    // Up, Down, Left, Right and Home scroll a list view; false for other keys.
    bool scroll_list(const Window& list, TermKey key);
    void drop_down(const Window& combo);

    PaintState m_paint;
    bool m_holding = false;
    int m_depth = 0; // dialogs open
    // The file dialog asks again after a folder or a pattern; the pattern to go on with.
    std::optional<std::string> m_browsePattern;
};

bool TerminalView::step() {
    if (!hold()) {
        return false;
    }
    redraw();
    TermEvent event;
    if (!next_event(event, [this] { redraw(); })) {
        return false;
    }
    m_paint.status.clear();
    if (user::message_box_open()) {
        message_box_input(m_paint, event);
    } else {
        on_dialog(event);
    }
    // A message box shown with no dialog behind it gives the terminal back once answered.
    if (m_depth == 0) {
        const Window* box = user::find_window(user::innermost_modal());
        if (!box || box->ended) {
            let_go();
        }
    }
    return true;
}

void TerminalView::on_dialog(const TermEvent& event) {
    Window* dialog = user::find_window(user::active_dialog());
    if (!dialog) {
        return;
    }
    if (Window* combo = user::find_window(m_paint.dropped)) {
        on_dropped(*combo, event);
        return;
    }
    m_paint.dropped = nullptr;
    if (event.key == TermKey::mouse) {
        on_mouse(*dialog, event);
        return;
    }
    if (pointer_keys(event) || move_pointer(*dialog, event)) {
        return;
    }
    Window* focus = user::find_window(dialog->focus);
    const WindowClass focusClass = focus ? focus->windowClass : WindowClass::dialog;
    // What the view keeps itself: a list's scrolling, a combo box's dropped list.
    if (focusClass == WindowClass::list_view && scroll_list(*focus, event.key)) {
        return;
    }
    if (focusClass == WindowClass::combo_box && (event.key == TermKey::f4 || is_space(event))) {
        drop_down(*focus);
        return;
    }
    if (event.key == TermKey::character) {
        if (focusClass == WindowClass::edit) {
            // A character the code page cannot hold is refused, as a full edit refuses one.
            if (const std::optional<std::string> text = typed_text(event)) {
                user::type_text(focus->id, *text);
            } else {
                MessageBeep(MB_OK);
            }
        } else if (event.character == ' ') {
            user::press_key(user::Key::space);
        }
        return;
    }
    if (const std::optional<user::Key> key = model_key(event.key)) {
        user::press_key(*key, event.character);
    }
}

bool TerminalView::pointer_keys(const TermEvent& event) {
    if (event.key != TermKey::f2 && event.key != TermKey::ctrl_p) {
        return false;
    }
    m_paint.pointerKeys = !m_paint.pointerKeys;
    if (m_paint.pointerKeys) {
        // It starts in the middle of the dialog, where a person would put the mouse.
        const DialogGrid grid = grid_of(user::active_dialog());
        const Cells& frame = grid.frame();
        m_paint.pointerColumn = std::max(0, frame.width - 2) / 2;
        m_paint.pointerRow = std::max(0, frame.height - 2) / 2;
    }
    return true;
}

bool TerminalView::move_pointer(const Window& dialog, const TermEvent& event) {
    if (!m_paint.pointerKeys) {
        return false;
    }
    const std::optional<Step> step = stroke_step(event);
    if (!step) {
        return false;
    }
    const HWND handle = dialog.handle;
    const DialogGrid grid = grid_of(handle);
    const int columns = std::max(1, grid.frame().width - 2);
    const int rows = std::max(1, grid.frame().height - 2);
    int column = m_paint.pointerColumn;
    int row = m_paint.pointerRow;
    int moves = 0;
    // Once round the client area at most: a line that controls cover wholly ends the stroke.
    for (int passed = 0; moves < kStrokeCells && passed < columns + rows; ++passed) {
        column = (column + step->columns + columns) % columns;
        row = (row + step->rows + rows) % rows;
        const POINT point = grid.client_point(column, row);
        const int x = static_cast<int>(point.x);
        const int y = static_cast<int>(point.y);
        if (!user::find_window(handle) || user::over_mouse_control(handle, x, y)) {
            continue;
        }
        m_paint.pointerColumn = column;
        m_paint.pointerRow = row;
        user::move_mouse(x, y);
        ++moves;
    }
    return true;
}

void TerminalView::drop_down(const Window& combo) {
    if (!combo.enabled() || combo.items.empty()) {
        return;
    }
    m_paint.dropped = combo.handle;
    m_paint.dropIndex = std::max(0, combo.selection);
}

void TerminalView::on_dropped(Window& combo, const TermEvent& event) {
    const int count = static_cast<int>(combo.items.size());
    int& index = m_paint.dropIndex;
    const int id = combo.id;
    switch (event.key) {
    case TermKey::up:
        index = std::max(0, index - 1);
        return;
    case TermKey::down:
        index = std::min(count - 1, index + 1);
        return;
    case TermKey::enter:
        m_paint.dropped = nullptr;
        user::choose_item(id, index);
        return;
    case TermKey::character:
        if (event.character == ' ') {
            m_paint.dropped = nullptr;
            user::choose_item(id, index);
        }
        return;
    case TermKey::escape:
    case TermKey::tab:
    case TermKey::shift_tab:
    case TermKey::f4:
        m_paint.dropped = nullptr;
        return;
    case TermKey::mouse:
        on_dropped_mouse(combo, event);
        return;
    default:
        return;
    }
}

// Over the list an entry is pointed at, and chosen by a click; a click elsewhere closes it.
void TerminalView::on_dropped_mouse(const Window& combo, const TermEvent& event) {
    const Hit hit = hit_at(m_paint, event.column, event.row);
    if (hit.kind != Hit::drop_item) {
        if (event.pressed) {
            m_paint.dropped = nullptr;
        }
        return;
    }
    if (event.pressed && event.button == MouseButton::left) {
        m_paint.dropped = nullptr;
        user::choose_item(combo.id, hit.index);
    } else {
        m_paint.dropIndex = hit.index;
    }
}

void TerminalView::on_mouse(Window& dialog, const TermEvent& event) {
    const HWND handle = dialog.handle;
    const DialogGrid grid = grid_of(handle);
    int column = 0;
    int row = 0;
    if (grid.to_client(event.column, event.row, column, row) &&
        event.button != MouseButton::wheel_up && event.button != MouseButton::wheel_down) {
        // The pointer reaches the window before any button press on it does.
        const POINT point = grid.client_point(column, row);
        user::move_mouse(static_cast<int>(point.x), static_cast<int>(point.y));
    }
    const Hit hit = hit_at(m_paint, event.column, event.row);
    const Window* target = hit.kind == Hit::control ? user::find_window(hit.window) : nullptr;
    if (event.button == MouseButton::wheel_up || event.button == MouseButton::wheel_down) {
        if (target && target->windowClass == WindowClass::list_view) {
            m_paint.listRow[target->handle] += event.button == MouseButton::wheel_up ? -1 : 1;
        }
        return;
    }
    if (event.pressed && event.button == MouseButton::right && user::find_window(handle)) {
        if (grid.to_client(event.column, event.row, column, row)) {
            user::right_click(target ? std::optional<int>(target->id) : std::nullopt);
        }
        return;
    }
    if (!left_click(m_paint, event) || !user::find_window(handle)) {
        return;
    }
    switch (hit.kind) {
    case Hit::close_box:
        user::press_close();
        return;
    case Hit::help_box:
        user::press_help();
        return;
    case Hit::control:
        if (target && target->windowClass != WindowClass::static_text) {
            const bool combo = target->windowClass == WindowClass::combo_box;
            const HWND clicked = target->handle;
            user::click(target->id);
            if (const Window* after = user::find_window(clicked); combo && after) {
                drop_down(*after);
            }
        }
        return;
    default:
        return;
    }
}

bool TerminalView::scroll_list(const Window& list, TermKey key) {
    // A list scrolls a few cells at a time sideways, and a row at a time up and down.
    constexpr int kSidewaysStep = 8;
    switch (key) {
    case TermKey::left:
        m_paint.listColumn[list.handle] -= kSidewaysStep;
        break;
    case TermKey::right:
        m_paint.listColumn[list.handle] += kSidewaysStep;
        break;
    case TermKey::home:
        m_paint.listColumn[list.handle] = 0;
        break;
    case TermKey::up:
        m_paint.listRow[list.handle] -= 1;
        break;
    case TermKey::down:
        m_paint.listRow[list.handle] += 1;
        break;
    default:
        return false;
    }
    return true;
}

void TerminalView::dialog_opened(HWND dialog) {
    const Window* window = user::find_window(dialog);
    const Window* owner = window ? user::find_window(window->owner) : nullptr;
    if (!owner || owner->windowClass != WindowClass::dialog) {
        // An outermost dialog: a count left from a dialog that was unwound starts over
        // (the screen it held is still held, and used again).
        m_depth = 0;
    }
    ++m_depth;
    m_paint = PaintState{};
    m_browsePattern.reset();
    if (hold()) {
        redraw();
    }
}

void TerminalView::dialog_closed(HWND dialog, INT_PTR code) {
    m_paint = PaintState{};
    if (m_depth > 0 && --m_depth == 0) {
        let_go();
    }
}

void TerminalView::focus_changed(HWND control) {
    if (m_paint.dropped && m_paint.dropped != control) {
        m_paint.dropped = nullptr;
    }
}

void TerminalView::message_box_opened(const user::MessageBoxInfo& box) {
    m_paint.boxButton = box.description.defaultButton;
    m_paint.dropped = nullptr;
}

void TerminalView::beep(UINT type) {
    if (m_holding) {
        ::beep();
    }
}

void TerminalView::cursor_changed(bool wait) {
    m_paint.busy = wait;
    // The work that follows blocks: show the mark now, not at the next input.
    redraw();
}

void TerminalView::help_shown(HWND window, UINT command, ULONG_PTR data) {
    m_paint.status = "No help file is installed for this dialog.";
}

void TerminalView::menu_shown(HWND control) {
    m_paint.status = "This field has no menu here: type, Backspace and Delete edit it.";
}

std::optional<std::string> TerminalView::choose_file(const user::FileDialogInfo& info) {
    if (!hold()) {
        return std::nullopt;
    }
    FileDialog dialog(info, m_browsePattern);
    FileDialog::State state = FileDialog::State::asking;
    while (state == FileDialog::State::asking) {
        dialog.paint();
        TermEvent event;
        if (!next_event(event, [&dialog] { dialog.paint(); })) {
            state = FileDialog::State::cancelled;
            break;
        }
        state = dialog.input(event);
    }
    const bool answered = state == FileDialog::State::answered;
    m_browsePattern = answered ? std::optional<std::string>(dialog.pattern_after()) : std::nullopt;
    if (m_depth == 0) {
        let_go();
    } else {
        redraw();
    }
    return answered ? std::optional<std::string>(dialog.answer()) : std::nullopt;
}

} // namespace

std::unique_ptr<user::View> make_terminal_view() {
    return std::make_unique<TerminalView>();
}

} // namespace vorn::views
