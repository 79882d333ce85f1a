// The terminal's input handed to the window model: the keys it takes as they are
// (user::press_key), and the answer to an open message box.
#pragma once

#include <optional>
#include <string>

#include "terminal_paint.h"
#include "user/input.h"
#include "views/terminal_input.h"

namespace vorn::views {

// The code-page text of a typed character; nothing for a character the code page cannot
// hold (or an event that is no character).
std::optional<std::string> typed_text(const TermEvent& event);

// The model's key for a terminal key; none for characters, the mouse, F4 and keys the
// model has no use for.
std::optional<user::Key> model_key(TermKey key);

// A key or click while a message box is open: Tab and the arrows move among its buttons
// (the view keeps which one has the focus), Enter and Space answer, Escape cancels.
void message_box_input(PaintState& paint, const TermEvent& event);

} // namespace vorn::views
