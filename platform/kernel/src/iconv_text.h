// Text from one encoding to another through iconv, nothing substituted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::kernel {

// text converted from the encoding from to the encoding to (iconv's names); nothing when
// either is unknown, when a byte sequence is not a character of from, or when a character
// has no exact form in to.
std::optional<std::string> iconv_text(const char* from, const char* to, std::string_view text);

} // namespace vorn::kernel
