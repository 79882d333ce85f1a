// An edit works on whole characters of the process code page: a double-byte character is
// one keystroke, one step of the caret and one erasure, and goes in whole or not at all,
// so the text never holds half a character.
#pragma once

#include <cstddef>
#include <string_view>

#include "user/window.h"

namespace vorn::user {

// Widens the selection to whole characters (a program may have set it inside one).
void select_whole_characters(Window& edit);

// Where the character before or after a caret position begins.
std::size_t character_before(const Window& edit, std::size_t caret);
std::size_t character_after(const Window& edit, std::size_t caret);

// How many leading bytes of text are whole characters within room bytes.
std::size_t whole_characters(std::string_view text, std::size_t room);

// Letters in the case the edit's style asks for (ES_UPPERCASE, ES_LOWERCASE), in place.
void fold_for_edit(const Window& edit, char* text, std::size_t size);

// One typed character (one or two bytes) over the selection, in the edit's letter case;
// false when the limit refuses it.
bool type_character(Window& edit, std::string_view character);

} // namespace vorn::user
