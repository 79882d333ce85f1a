// The model's texts are 8-bit ANSI in the process code page; GTK's are UTF-8. Every
// conversion goes through the platform's own (handed to the module with the model), so a
// character the code page cannot hold is refused, never replaced, and a double-byte
// character is always kept whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "view_module.h"

namespace vorn::views::gtk {

// The conversions to use; set once, before any text is shown.
void use_code_page(const CodePageText& page);

// What a byte the code page does not hold is shown as (it never reaches the model).
inline constexpr std::string_view kUnshownCharacter = "\xEF\xBF\xBD";

std::string to_utf8(std::string_view ansi);
// The same, into memory for secrets (the text may be a password): sized once, before any
// of the text is written to it.
void to_utf8(std::string_view ansi, user::Text& text);
// Into memory for secrets (what is typed may be a password); false when a character is
// not one of the code page (the model could not hold it).
bool to_ansi(std::string_view utf8, user::Text& text);

// The template's text with its access key: "&&" is a plain "&", "&x" marks the character
// x (a double-byte character whole). GTK marks with "_", so a plain "_" is doubled.
std::string to_mnemonic(std::string_view ansi);
// The text as read aloud and shown without marks: "&Password:" gives "Password:".
std::string without_mnemonic(std::string_view ansi);

// Cuts text to what the edit still takes in place of its selection, at a character's
// start (a double-byte character goes in whole or not at all); false when it was cut.
bool fit_to_room(const WindowSnapshot& edit, user::Text& ansi);

// Positions: the model counts bytes of its text, GTK characters of the text it shows.
// A position inside a double-byte character counts as the character's start.
std::size_t character_position(std::string_view ansi, std::size_t bytePosition);
std::size_t byte_position(std::string_view ansi, std::size_t characterPosition);

} // namespace vorn::views::gtk
