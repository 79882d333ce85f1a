// The file dialog's pattern rule: which names a file type lets through. The one matcher
// every view lists files with.
#pragma once

#include <string_view>

namespace vorn::user {

// Whether a file name passes a file type's pattern, both in the process code page.
// Patterns are separated by ';' (blanks around each are ignored): "*.crt;*.pem". '*' is
// any run of characters, '?' one character (a double-byte character is one), letters
// match whatever their case, and "*.*" is every file, with or without a dot. An empty
// pattern lets nothing through.
bool file_matches_filter(std::string_view pattern, std::string_view name);

} // namespace vorn::user
