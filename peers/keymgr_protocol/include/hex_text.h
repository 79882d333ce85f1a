// Bytes as lower-case hex, as names' node identifiers and public values are written in
// text by the key manager and its clients.
#pragma once

#include <string>
#include <string_view>

namespace vorn::keymgr {

std::string to_hex(std::string_view bytes);

} // namespace vorn::keymgr
