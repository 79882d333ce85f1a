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

// The same into the caller's buffer, for text that must not pass through an ordinary heap
// string (a typed password): the length written, kIconvFailed for what iconv_text refuses,
// kIconvTooSmall when the buffer cannot take it all.
inline constexpr long kIconvFailed = -1;
inline constexpr long kIconvTooSmall = -2;
long iconv_into(const char* from, const char* to, std::string_view text, char* out,
                std::size_t capacity);

} // namespace vorn::kernel
