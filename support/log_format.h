// The caller's part of a syslog message, formatted in the one pass the send path allows.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace vorn::support {

// Formats as vsnprintf(out, size, format, args) does, byte for byte, with the same result:
// the length the whole text has (out holds what fits, NUL-terminated when size > 0), or -1.
// Formats of integers, characters and strings only (the messages the service sends) are
// written here directly; any other conversion (floating point, pointers, %n, argument
// positions, wide characters) leaves the whole format to vsnprintf. Each thread remembers
// the last few formats it read, by their text.
int format_message(char* out, std::size_t size, const char* format, va_list args);

} // namespace vorn::support
