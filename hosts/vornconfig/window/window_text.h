// The key manager's texts as the window shows them.
#pragma once

#include <optional>
#include <string>

namespace vornconfig {

// Stored texts are the dialogs' 8-bit ANSI (code page 1252): GTK takes UTF-8. Text that
// is already UTF-8 passes unchanged.
std::string display_text(const std::string& text);

// Typed text as the key manager keeps it (code page 1252); nothing when a character has
// no place there.
std::optional<std::string> stored_text(const std::string& utf8);

} // namespace vornconfig
