/*
 * Plays a person's input into the innermost modal dialog or message box: clicks, typing, pasting,
 * erasing, keys, the close and help buttons, right clicks, mouse moves and combo choices. Each
 * entry finds its target through active_dialog and control. When a message box covers the dialog,
 * no dialog is open or the control is hidden, it refuses with an InputResult that says why. Edits
 * change one whole code-page character at a time, and each change reaches the dialog as EN_CHANGE.
 * A message box is answered by marking the innermost modal ended with the button as its end code.
 */
#include "user/input.h"

#include <algorithm>
#include <cctype>

#include "edit_characters.h"
#include "kernel/codepage.h"
#include "user/controls.h"
#include "user/dialog_manager.h"
#include "user/message_box_description.h"
#include "user/modal.h"
#include "user/pointer.h"
#include "user/view.h"
#include "user/window.h"

namespace vorn::user {

namespace {

// An InputResult made from a reason is a failure; a default-built one serves as success
// throughout.
InputResult fail(std::string why) {
    return InputResult{std::move(why)};
}

Window* dialog_window() {
    return find_window(active_dialog());
}

// The dialog's control, or why a person could not reach it.
Window* control(int id, InputResult& result) {
    // The message box is checked first, because it keeps the dialog beneath it from input.
    if (message_box_open()) {
        result = fail("a message box is open");
        return nullptr;
    }
    Window* dialog = dialog_window();
    if (!dialog) {
        result = fail("no dialog is open");
        return nullptr;
    }
    Window* found = child_by_id(*dialog, id);
    // A hidden control is reported the same way as one that does not exist.
    if (!found || !found->visible()) {
        result = fail("no control " + std::to_string(id));
        return nullptr;
    }
    return found;
}

bool takes_mouse(const Window& window) {
    return window.visible() && window.enabled() && window.windowClass != WindowClass::static_text;
}

bool inside(const RECT& rect, int x, int y) {
    return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

// The control under a point that takes mouse input; static texts let it through to the
// dialog.
Window* mouse_target(const Window& dialog, int x, int y) {
    // Children are scanned in list order, so where controls overlap the earliest one in the list
    // gets the point.
    for (HWND child : dialog.children) {
        Window* window = find_window(child);
        if (window && takes_mouse(*window) && inside(window->rect, x, y)) {
            return window;
        }
    }
    return nullptr;
}

// A person's click on an edit: the focus, and the caret after the last character.
void click_edit(Window& edit) {
    const HWND handle = edit.handle;
    SetFocus(handle);
    // The edit is found again by its handle after SetFocus, so the caret is set only if the window
    // still exists.
    if (Window* clicked = find_window(handle)) {
        clicked->selStart = clicked->selEnd = clicked->text.size();
    }
}

InputResult editable(int id, Window*& edit) {
    InputResult result;
    edit = control(id, result);
    if (!edit) {
        return result;
    }
    if (edit->windowClass != WindowClass::edit) {
        return fail("control " + std::to_string(id) + " is not an edit");
    }
    if (!edit->enabled() || (edit->style & ES_READONLY)) {
        return fail("edit " + std::to_string(id) + " takes no input");
    }
    Window* dialog = dialog_window();
    // An edit without the focus is clicked first, so typing starts after its last character.
    if (dialog->focus != edit->handle) {
        click_edit(*edit);
    }
    return result;
}

// An edit that takes input, for a text that ends with a whole character of the code page.
InputResult editable_for(int id, std::string_view text, Window*& edit) {
    InputResult result = editable(id, edit);
    // A text whose last byte opens a double-byte character is refused before the edit changes.
    if (result.ok() && kernel::process_code_page().ends_inside_character(text)) {
        return fail("the text ends inside a double-byte character of code page " +
                    std::to_string(kernel::process_code_page().number()));
    }
    return result;
}

char mnemonic_of(const std::string_view text) {
    // The loop stops one short of the end, because a trailing "&" names no key. "&&" is a literal
    // ampersand, so "Save && &Quit" gives 'q'.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
        }
    }
    return 0;
}

InputResult alt_letter(Window& dialog, char letter) {
    const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const auto& children = dialog.children;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Window* window = find_window(children[i]);
        if (!window ||
            mnemonic_of(std::string_view(window->text.data(), window->text.size())) != wanted) {
            continue;
        }
        // A button with the key is pressed only when enabled. A disabled one still takes the key,
        // and no other control is tried.
        if (window->windowClass == WindowClass::button) {
            if (window->enabled()) {
                press_button(*window);
            }
            return {};
        }
        // A label's access key goes to the next control that takes the focus.
        for (std::size_t j = i + 1; j < children.size(); ++j) {
            Window* next = find_window(children[j]);
            if (next && (next->style & WS_TABSTOP) && next->enabled() && next->visible()) {
                focus_as_dialog_manager(next->handle);
                return {};
            }
        }
        // A label followed by no enabled, visible tab stop leaves the focus where it was.
        return {};
    }
    return {};
}

void change_combo(Window& combo, int delta) {
    const int count = static_cast<int>(combo.items.size());
    if (count == 0) {
        return;
    }
    // The selection is clamped to the list's ends: with 3 items and selection 2, Down keeps 2, and
    // no CBN_SELCHANGE is sent.
    const int wanted = std::clamp(combo.selection + delta, 0, count - 1);
    if (wanted != combo.selection) {
        SendMessageA(combo.handle, CB_SETCURSEL, static_cast<WPARAM>(wanted), 0);
        notify_parent(combo, CBN_SELCHANGE);
    }
}

void press_enter(Window& dialog) {
    Window* focus = find_window(dialog.focus);
    if (focus && focus->windowClass == WindowClass::button) {
        press_button(*focus);
        return;
    }
    // The low word of DM_GETDEFID's answer is the default button's id.
    const auto defId = static_cast<int>(LOWORD(SendMessageA(dialog.handle, DM_GETDEFID, 0, 0)));
    Window* button = child_by_id(dialog, defId);
    if (!button) {
        // When no child has that id, the dialog still hears BN_CLICKED for it, without a control
        // handle.
        SendMessageA(dialog.handle, WM_COMMAND,
                     MAKEWPARAM(static_cast<unsigned>(defId), BN_CLICKED), 0);
        return;
    }
    // The default button decides even when it is greyed: then Enter does nothing.
    if (button->enabled() && button->visible()) {
        notify_parent(*button, BN_CLICKED);
    }
}

// The caret after Left, Right, Home or End, a whole character at a time; a selection
// collapses to the end it faces.
void move_caret(Window& edit, Key key) {
    // The selection is first passed through select_whole_characters. The caret then moves, and the
    // selection collapses to it through EM_SETSEL.
    select_whole_characters(edit);
    const std::size_t length = edit.text.size();
    const std::size_t from = edit.selStart;
    const std::size_t to = edit.selEnd;
    std::size_t caret = to;
    switch (key) {
    case Key::left:
        caret = from != to ? from : character_before(edit, caret);
        break;
    case Key::right:
        caret = from != to ? to : character_after(edit, caret);
        break;
    case Key::home:
        caret = 0;
        break;
    // Only End reaches the default case, which puts the caret after the last character.
    default:
        caret = length;
        break;
    }
    SendMessageA(edit.handle, EM_SETSEL, caret, static_cast<LPARAM>(caret));
}

void send_help(const Window& dialog, HWND about, int id) {
    // Describes a help request about one window, carrying that window's id and handle, context id
    // 0 and mouse position 0,0.
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, id, about, 0, {0, 0}};
    SendMessageA(about, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    (void)dialog;
}

// Enter answers the default button, Escape as the box's close box does, an access key its
// button.
InputResult press_key_in_message_box(Key key, char letter) {
    // The box is the innermost modal, which message_box_open has already confirmed is a message
    // box.
    const Window* box = find_window(innermost_modal());
    const MessageBoxDescription description = describe_message_box(box->style);
    switch (key) {
    case Key::enter:
        return answer_message_box(description.enterAnswer);
    case Key::escape:
        return answer_message_box(description.escapeAnswer);
    case Key::alt_letter:
        // Zero means no button has that access key, so the key is ignored without failing.
        if (const int answer = message_box_answer_to_key(description, letter)) {
            return answer_message_box(answer);
        }
        return {};
    default:
        return fail("a message box is open");
    }
}

} // namespace

HWND active_dialog() {
    Window* window = find_window(innermost_modal());
    // A message box over a dialog still leaves the dialog active, found through the box's owner.
    // Any other innermost modal gives null.
    if (window && window->windowClass == WindowClass::message_box) {
        window = find_window(window->owner);
    }
    return window && window->windowClass == WindowClass::dialog ? window->handle : nullptr;
}

bool message_box_open() {
    Window* window = find_window(innermost_modal());
    return window && window->windowClass == WindowClass::message_box;
}

bool message_box_has(int button) {
    Window* box = find_window(innermost_modal());
    return box && box->windowClass == WindowClass::message_box &&
           message_box_button(describe_message_box(box->style), button) != nullptr;
}

InputResult click(int id) {
    InputResult result;
    Window* target = control(id, result);
    // A disabled control takes the click silently; result is still a success.
    if (!target || !target->enabled()) {
        return result;
    }
    switch (target->windowClass) {
    case WindowClass::edit:
        click_edit(*target);
        break;
    case WindowClass::button:
        press_button(*target);
        break;
    case WindowClass::combo_box:
    case WindowClass::list_view:
        SetFocus(target->handle);
        break;
    default:
        break;
    }
    return result;
}

// Each character is one keystroke: the dialog hears of each that went in, and one that
// does not fit whole is refused whole, with a beep.
InputResult type_text(int id, std::string_view text) {
    Window* edit = nullptr;
    InputResult result = editable_for(id, text, edit);
    if (!result.ok()) {
        return result;
    }
    const kernel::CodePage& page = kernel::process_code_page();
    const HWND handle = edit->handle;
    // The edit is found again before each character, and typing stops once its dialog has ended,
    // dropping the rest of the text.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = page.character_length(text, at);
        Window* current = find_window(handle);
        if (!current || find_window(current->parent)->ended) {
            break;
        }
        // EN_CHANGE is sent only for characters that went in; a refused one leaves the text
        // unchanged.
        if (type_character(*current, text.substr(at, length))) {
            notify_parent(*current, EN_CHANGE);
        } else {
            MessageBeep(MB_OK); // the limit refused the keystroke
        }
        at += length;
    }
    return result;
}

// A paste is one change, cut at the limit after the last character that fits whole.
InputResult paste_text(int id, std::string_view text) {
    Window* edit = nullptr;
    InputResult result = editable_for(id, text, edit);
    if (!result.ok()) {
        return result;
    }
    select_whole_characters(*edit);
    // kept counts the characters that stay outside the selection. Example: limit 10, text 8 with 3
    // selected gives kept 5 and room 5.
    const std::size_t kept = edit->text.size() - (edit->selEnd - edit->selStart);
    const std::size_t room = edit->limit > kept ? edit->limit - kept : 0;
    Text inserted(text.substr(0, whole_characters(text, room))); // it may be a password
    // With nothing to insert and nothing selected to replace, no change is made and no
    // notification is sent.
    if (inserted.empty() && edit->selStart == edit->selEnd) {
        return result;
    }
    fold_for_edit(*edit, inserted.data(), inserted.size());
    edit_replace_selection(*edit, {inserted.data(), inserted.size()});
    // The temporary copy is wiped once it has been inserted.
    wipe_text(inserted);
    notify_parent(*edit, EN_CHANGE);
    return result;
}

InputResult clear_text(int id) {
    Window* edit = nullptr;
    InputResult result = editable(id, edit);
    if (!result.ok() || edit->text.empty()) {
        return result;
    }
    wipe_text(edit->text);
    edit->selStart = edit->selEnd = 0;
    notify_parent(*edit, EN_CHANGE);
    return result;
}

InputResult erase_text(int id, bool forward) {
    Window* edit = nullptr;
    InputResult result = editable(id, edit);
    if (!result.ok()) {
        return result;
    }
    select_whole_characters(*edit);
    // Without a selection, the one whole character beside the caret becomes the selection; at the
    // matching end of the text nothing happens.
    if (edit->selStart == edit->selEnd) {
        const std::size_t caret = edit->selEnd;
        if (forward ? caret >= edit->text.size() : caret == 0) {
            return result;
        }
        edit->selStart = forward ? caret : character_before(*edit, caret);
        edit->selEnd = forward ? character_after(*edit, caret) : caret;
    }
    edit_replace_selection(*edit, "");
    notify_parent(*edit, EN_CHANGE);
    return result;
}

InputResult press_key(Key key, char letter) {
    if (message_box_open()) {
        return press_key_in_message_box(key, letter);
    }
    Window* dialog = dialog_window();
    if (!dialog) {
        return fail("no dialog is open");
    }
    Window* focus = find_window(dialog->focus);
    switch (key) {
    case Key::enter:
        press_enter(*dialog);
        break;
    case Key::escape:
        // Escape always sends IDCANCEL, carrying whatever handle GetDlgItem returns for it.
        SendMessageA(dialog->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog->handle, IDCANCEL)));
        break;
    case Key::tab:
    case Key::shift_tab:
        if (HWND next = next_tab_stop(*dialog, key == Key::shift_tab)) {
            focus_as_dialog_manager(next);
        }
        break;
    case Key::f1:
        // F1 asks for help about the focused control, or about the dialog itself when nothing has
        // the focus.
        send_help(*dialog, focus ? focus->handle : dialog->handle, focus ? focus->id : dialog->id);
        break;
    case Key::space:
        if (focus && focus->windowClass == WindowClass::button) {
            press_button(*focus);
        } else if (focus && focus->windowClass == WindowClass::edit) {
            // Space typed into a focused edit goes in as a character, with the same limit and
            // notification as type_text.
            return type_text(focus->id, " ");
        }
        break;
    case Key::up:
    case Key::down:
        if (focus && focus->windowClass == WindowClass::combo_box) {
            change_combo(*focus, key == Key::up ? -1 : 1);
        }
        break;
    case Key::alt_letter:
        return alt_letter(*dialog, letter);
    case Key::left:
    case Key::right:
    case Key::home:
    case Key::end:
        if (focus && focus->windowClass == WindowClass::edit) {
            move_caret(*focus, key);
        }
        break;
    case Key::backspace:
    case Key::del:
        if (focus && focus->windowClass == WindowClass::edit) {
            return erase_text(focus->id, key == Key::del);
        }
        break;
    }
    return {};
}

InputResult press_close() {
    if (message_box_open()) {
        return press_key_in_message_box(Key::escape, 0);
    }
    Window* dialog = dialog_window();
    if (!dialog) {
        return fail("no dialog is open");
    }
    // Without WS_SYSMENU the dialog has no close box, so there is nothing to press.
    if (!(dialog->style & WS_SYSMENU)) {
        return fail("the dialog has no close button");
    }
    SendMessageA(dialog->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    return {};
}

InputResult press_help() {
    if (message_box_open()) {
        return fail("a message box is open");
    }
    Window* dialog = dialog_window();
    if (!dialog) {
        return fail("no dialog is open");
    }
    // Either the extended style or the dialog style gives the dialog a help button.
    if (!(dialog->exStyle & WS_EX_CONTEXTHELP) && !(dialog->style & DS_CONTEXTHELP)) {
        return fail("the dialog has no help button");
    }
    send_help(*dialog, dialog->handle, dialog->id);
    return {};
}

InputResult right_click(std::optional<int> id) {
    InputResult result;
    Window* dialog = message_box_open() ? nullptr : dialog_window();
    if (!dialog) {
        // A covering message box is reported first, ahead of a missing dialog.
        return fail(message_box_open() ? "a message box is open" : "no dialog is open");
    }
    HWND target = dialog->handle;
    if (id) {
        Window* clicked = control(*id, result);
        if (!clicked) {
            return result;
        }
        // Static texts are transparent: the click lands on the dialog behind them.
        if (clicked->windowClass != WindowClass::static_text && clicked->enabled()) {
            target = clicked->handle;
        }
    }
    // A position of -1,-1 marks the context menu as asked for from the keyboard.
    SendMessageA(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target), MAKELPARAM(-1, -1));
    return result;
}

InputResult move_mouse(int x, int y) {
    Window* dialog = message_box_open() ? nullptr : dialog_window();
    if (!dialog) {
        return fail(message_box_open() ? "a message box is open" : "no dialog is open");
    }
    // The point uses the same coordinates as the dialog and child rects. A child hears the point
    // relative to its own top-left corner, and the dialog hears it unchanged.
    if (!inside(dialog->rect, x, y)) {
        return fail("point " + std::to_string(x) + "," + std::to_string(y) +
                    " is outside the dialog");
    }
    set_pointer_position(x, y);
    if (Window* target = mouse_target(*dialog, x, y)) {
        SendMessageA(target->handle, WM_MOUSEMOVE, 0,
                     MAKELPARAM(x - target->rect.left, y - target->rect.top));
    } else {
        SendMessageA(dialog->handle, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    }
    return {};
}

InputResult choose_item(int id, int index) {
    InputResult result;
    Window* combo = control(id, result);
    if (!combo) {
        return result;
    }
    if (combo->windowClass != WindowClass::combo_box || !combo->enabled()) {
        return fail("control " + std::to_string(id) + " is not a combo box that takes input");
    }
    if (index < 0 || index >= static_cast<int>(combo->items.size())) {
        return fail("combo box " + std::to_string(id) + " has no entry " + std::to_string(index));
    }
    const HWND handle = combo->handle;
    SetFocus(handle);
    // The combo box is found again by its handle after SetFocus, before its selection is read.
    combo = find_window(handle);
    if (combo->selection != index) {
        SendMessageA(handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        notify_parent(*combo, CBN_SELCHANGE);
    }
    return result;
}

InputResult answer_message_box(int button) {
    if (!message_box_open()) {
        return fail("no message box is open");
    }
    if (!message_box_has(button)) {
        return fail("the message box has no such button");
    }
    Window* box = find_window(innermost_modal());
    // The box is only flagged as ended; its modal loop sees the flag and returns endCode.
    box->ended = true;
    box->endCode = button;
    return {};
}

SIZE_T dialog_width(HWND dialog) {
    Window* window = find_window(dialog);
    // Width and height come from the right and bottom edges alone, so they equal the size only
    // when the rect starts at 0,0.
    return window ? static_cast<SIZE_T>(window->rect.right) : 0;
}

SIZE_T dialog_height(HWND dialog) {
    Window* window = find_window(dialog);
    return window ? static_cast<SIZE_T>(window->rect.bottom) : 0;
}

bool over_mouse_control(HWND dialog, int x, int y) {
    Window* window = find_window(dialog);
    // True when the point lies on an enabled, visible, non-static child of the dialog.
    return window && mouse_target(*window, x, y);
}

} // namespace vorn::user
