// The key manager's texts as the window shows them.
#pragma once

#include <optional>
#include <string>

namespace vornconfig {

// Stored texts are the dialogs' 8-bit ANSI in the process code page: GTK takes UTF-8.
// Text that is already UTF-8 (what the key manager reads from a certificate) passes
// unchanged.
std::string display_text(const std::string& text);

// Typed text as the key manager keeps it (the process code page); nothing when a
// character has no place there.
std::optional<std::string> stored_text(const std::string& utf8);

} // namespace vornconfig
