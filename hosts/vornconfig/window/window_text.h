// The texts the window shows, each from the encoding its caller knows it holds: GTK takes
// UTF-8.
#pragma once

#include <optional>
#include <string>

namespace vornconfig {

// Text kept in the process code page: what the dialogs stored (a description), the
// workflows' lines. A byte that is no character of the code page shows as a replacement
// character.
std::string code_page_display(const std::string& text);

// Text that is UTF-8 already: what the key manager read from a certificate, this host's file
// names, the window's own words. A byte that is not UTF-8 shows as a replacement character.
std::string utf8_display(const std::string& text);

// Typed text as the key manager keeps it (the process code page); nothing when a
// character has no place there.
std::optional<std::string> stored_text(const std::string& utf8);

} // namespace vornconfig
