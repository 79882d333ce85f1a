// The model's window texts. A person may type a password into any edit, so every text is
// kept in locked memory that core files leave out and that is overwritten before it is
// given back; and never inside the object itself (a string's short-text buffer would put a
// short password in the window's record or on the stack).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "secure/locked_memory.h"

namespace vorn::user {

using secure::LockedString;

class Text : public LockedString {
public:
    // More than fits in a string's own buffer, so the text always lives in locked memory.
    static constexpr std::size_t kMinimumCapacity = 32;

    Text() { reserve(kMinimumCapacity); }
    Text(const char* text) : Text() { assign(text); }
    Text(std::string_view text) : Text() { assign(text.data(), text.size()); }
    Text(const Text& other) : Text() { assign(other); }
    // The moved-from text keeps this one's (empty, locked) buffer, so that it never holds
    // a short text inside itself; making that buffer may throw.
    // NOLINTNEXTLINE(performance-noexcept-move-constructor): allocates, as said above
    Text(Text&& other) : Text() { swap(other); }
    ~Text() = default;
    Text& operator=(const Text& other) {
        assign(other);
        return *this;
    }
    Text& operator=(Text&& other) noexcept {
        swap(other);
        return *this;
    }
    Text& operator=(const char* text) {
        assign(text);
        return *this;
    }
    Text& operator=(std::string_view text) {
        assign(text.data(), text.size());
        return *this;
    }
};

// Overwrites the whole buffer (beyond the text's end too) and empties the text.
void wipe_text(Text& text);

} // namespace vorn::user
