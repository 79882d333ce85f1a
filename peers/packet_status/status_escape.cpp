/*
 * Percent-escapes status values into printable ASCII and reverses that: control bytes, bytes above
 * 0x7e and '%' become "%XX" in uppercase hex, and in field mode a space does too. An empty field
 * is written as "-", and a literal "-" is written as "%2D", so the two stay distinct.
 */
#include "vorn/status_escape.h"

#include "hex_text.h"

namespace vorn::packet {

std::string escape_value(const std::string& value, bool field) {
    static const char kHex[] = "0123456789ABCDEF";
    if (field && (value.empty() || value == "-")) {
        return value.empty() ? "-" : "%2D";
    }
    std::string text;
    text.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e || c == '%' || (field && c == ' ')) {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0xf];
        } else {
            text += c;
        }
    }
    return text;
}

bool unescape_value(const std::string& text, std::string& value, bool field) {
    value.clear();
    if (field && text == "-") {
        return true;
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            value += text[at];
            continue;
        }
        // With fewer than two characters after a '%', the missing digit reads as -1, so a trailing
        // "%4" fails instead of reading past the end.
        const int high = at + 1 < text.size() ? keymgr::hex_digit(text[at + 1]) : -1;
        const int low = at + 2 < text.size() ? keymgr::hex_digit(text[at + 2]) : -1;
        if (high < 0 || low < 0) {
            return false;
        }
        value += static_cast<char>(high * 16 + low);
        at += 2;
    }
    return true;
}

} // namespace vorn::packet
