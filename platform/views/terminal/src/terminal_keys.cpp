/*
 * Translates terminal input for the window model. Typed characters become code-page text, and
 * named keys map to model keys through a fixed table. While a message box is open, a separate
 * handler steers its buttons. That handler reads the innermost modal window's style to learn which
 * buttons exist, and keeps the focused button's index in PaintState::boxButton, which painting
 * reads back. Clicks are resolved through left_click against the regions the last paint recorded,
 * so a paint must come before a click is handled.
 */
#include "terminal_keys.h"

#include <algorithm>
#include <vector>

#include "kernel/codepage.h"
#include "user/message_box_description.h"
#include "user/modal.h"
#include "user/window.h"

namespace vorn::views {

namespace {

// One row of the lookup table: a terminal key and the model key it stands for.
struct KeyPair {
    TermKey terminal;
    user::Key model;
};

// model_key searches this table front to back, so the first matching row wins. A terminal key with
// no row here, such as character or mouse, yields no model key.
constexpr KeyPair kKeys[] = {
    {TermKey::enter, user::Key::enter},
    {TermKey::escape, user::Key::escape},
    {TermKey::tab, user::Key::tab},
    {TermKey::shift_tab, user::Key::shift_tab},
    {TermKey::f1, user::Key::f1},
    {TermKey::alt_letter, user::Key::alt_letter},
    {TermKey::up, user::Key::up},
    {TermKey::down, user::Key::down},
    {TermKey::left, user::Key::left},
    {TermKey::right, user::Key::right},
    {TermKey::home, user::Key::home},
    {TermKey::end, user::Key::end},
    {TermKey::backspace, user::Key::backspace},
    {TermKey::del, user::Key::del},
};

} // namespace

std::optional<std::string> typed_text(const TermEvent& event) {
    if (event.key != TermKey::character) {
        return std::nullopt;
    }
    // With no UTF-8 bytes, the single raw character byte is passed on unconverted.
    if (event.utf8Length == 0) {
        return std::string(1, event.character);
    }
    // The conversion's own optional result is returned, so from_utf8 decides when there is no
    // text.
    return kernel::process_code_page().from_utf8(std::string_view(event.utf8, event.utf8Length));
}

std::optional<user::Key> model_key(TermKey key) {
    for (const KeyPair& pair : kKeys) {
        if (pair.terminal == key) {
            return pair.model;
        }
    }
    return std::nullopt;
}

// Enter and Space answer the focused button (the default one first), a letter the button
// it is the access key of; Escape and the rest go to the model as they are.
void message_box_input(PaintState& paint, const TermEvent& event) {
    // With no window found, the box is described as an MB_OK box, so the button count still comes
    // from a valid description.
    const user::Window* box = user::find_window(user::innermost_modal());
    const user::MessageBoxDescription description =
        user::describe_message_box(box ? box->style : MB_OK);
    const int count = description.buttonCount;
    int& focused = paint.boxButton;
    // Keeps the stored index inside this box's buttons. For example, index 2 left over from a
    // three-button box becomes 1 for a two-button box.
    focused = std::clamp(focused, 0, count - 1);
    switch (event.key) {
    case TermKey::enter:
        user::answer_message_box(description.buttons[focused].answer);
        break;
    case TermKey::character:
        if (event.character == ' ') {
            user::answer_message_box(description.buttons[focused].answer);
        } else {
            // A plain letter is handled like Alt+letter, so the model can pick the button whose
            // access key it is.
            user::press_key(user::Key::alt_letter, event.character);
        }
        break;
    case TermKey::alt_letter:
        user::press_key(user::Key::alt_letter, event.character);
        break;
    case TermKey::escape:
        user::press_key(user::Key::escape);
        break;
    case TermKey::tab:
    case TermKey::right:
        // Wraps around at the end: with 3 buttons, focus 2 moves to 0.
        focused = (focused + 1) % count;
        break;
    case TermKey::shift_tab:
    case TermKey::left:
        // Adding count before subtracting keeps the value non-negative: with 3 buttons, focus 0
        // becomes (0+3-1)%3 = 2.
        focused = (focused + count - 1) % count;
        break;
    case TermKey::mouse:
        // Only a completed click on a box button answers the box. The hit's index holds the answer
        // value that paint stored for that button.
        if (const std::optional<Hit> hit = left_click(paint, event);
            hit && hit->kind == Hit::box_button) {
            user::answer_message_box(hit->index);
        }
        break;
    default:
        break;
    }
}

} // namespace vorn::views
