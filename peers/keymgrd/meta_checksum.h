// The check each row of the store's meta table carries (format, password hash, wrapped data
// key, the count of changes, the notice of changes found missing): a changed byte of the
// row's name or value shows as a mismatch. Not a secret: it catches damage, not forgery
// (the password hash and the wrapped key defend themselves).
#pragma once

#include <string>
#include <string_view>

namespace vorn::keymgr {

// BLAKE2b of name, a NUL byte and value, 16 bytes; as stored by every store written so far.
std::string meta_checksum(std::string_view name, std::string_view value);

} // namespace vorn::keymgr
