// The model's texts are 8-bit ANSI (the single-byte code page, taken as Latin-1 here);
// GTK's are UTF-8. One character of the model is one character of the widget, so
// positions carry over unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::views::gtk {

std::string to_utf8(std::string_view ansi);
// The same, into a string the caller owns (one that is wiped after, for a password).
void to_utf8(std::string_view ansi, std::string& text);
// Null when a character has no single-byte form (the model could not hold it).
std::optional<std::string> to_ansi(std::string_view utf8);
// The same, into a string the caller owns; false when a character has no single-byte form.
bool to_ansi(std::string_view utf8, std::string& text);
// The template's text with its access key: "&&" is a plain "&", "&x" marks x. GTK marks
// with "_", so a plain "_" is doubled.
std::string to_mnemonic(std::string_view ansi);
// The text as read aloud and shown without marks: "&Password:" gives "Password:".
std::string without_mnemonic(std::string_view ansi);

} // namespace vorn::views::gtk
