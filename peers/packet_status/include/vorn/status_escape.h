// The escaping of the packet status file's values (vorn/packet_status_text.h), also that of
// vornd's state file, which keeps the same kinds of values.
#pragma once

#include <string>

namespace vorn::packet {

// field: the value is one of several on its line, so a space is escaped too, and an empty
// value is written "-" (a value that is "-" as "%2D").
std::string escape_value(const std::string& value, bool field);

// false when a '%' is not followed by two hex digits. field: "-" stands for an empty value.
bool unescape_value(const std::string& text, std::string& value, bool field);

} // namespace vorn::packet
