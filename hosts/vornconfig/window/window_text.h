// The key manager's texts as the window shows them.
#pragma once

#include <string>

namespace vornconfig {

// Stored texts are the dialogs' 8-bit ANSI (code page 1252): GTK takes UTF-8. Text that
// is already UTF-8 passes unchanged.
std::string display_text(const std::string& text);

} // namespace vornconfig
