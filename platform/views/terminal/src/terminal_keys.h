// The terminal's keys that the window model takes as they are (user::press_key).
#pragma once

#include <optional>

#include "user/input.h"
#include "views/terminal_input.h"

namespace vorn::views {

// The model's key for a terminal key; none for characters, the mouse, F4 and keys the
// model has no use for.
std::optional<user::Key> model_key(TermKey key);

} // namespace vorn::views
