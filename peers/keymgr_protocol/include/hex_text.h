// Bytes as hex, as names' node identifiers, public values and stored fields are written in
// text by the key manager and its clients: written in lower case, read in either.
#pragma once

#include <string>
#include <string_view>

namespace vorn::keymgr {

std::string to_hex(std::string_view bytes);

// The reverse of to_hex, either case; false (out empty) on an odd length or a byte that is
// no hex digit.
bool from_hex(std::string_view hex, std::string& out);

// The value of one hex digit, either case; -1 for any other byte.
int hex_digit(char c);

} // namespace vorn::keymgr
