// The escaping of the packet status file's values (vorn/packet_status_text.h).
#pragma once

#include <string>

namespace vorn::packet {

// field: the value is one of several on its line, so a space is escaped too.
std::string escape_value(const std::string& value, bool field);

// false when a '%' is not followed by two hex digits.
bool unescape_value(const std::string& text, std::string& value);

} // namespace vorn::packet
