/*
 * Converts byte strings to and from a backslash-escaped text form and a lowercase hex form. escape
 * writes named escapes for backslash, quote, tab, newline and carriage return, and \xHH for every
 * other control byte and 0x7F; unescape accepts only those escapes, with hex digits of either
 * case. to_hex and from_hex put two digits to a byte, sharing the digit table and hex_value with
 * the escapers.
 */
#include "text_escape.h"

namespace vorn::keymgr {

namespace {

// Indexed by a nibble 0..15, so every digit written is lowercase.
const char kDigits[] = "0123456789abcdef";

// Returns -1 for any character that is not a hex digit, which each caller takes as failure.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // Bytes at or above 0x80 pass through unchanged; a byte 0x1B becomes "\x1b".
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                out += kDigits[byte >> 4];
                out += kDigits[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

// NOLINTNEXTLINE(readability-function-size): one switch over the escapes, read as a whole
bool unescape(std::string_view text, std::string& out) {
    // out is cleared first, so after a false return it holds only the part decoded before the
    // error.
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A lone backslash at the end, as in "ab\", is an error.
        if (++i == text.size()) {
            return false;
        }
        switch (text[i]) {
        case '\\':
        case '"':
            out += text[i];
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            // Two characters must follow the 'x': for "\x4" the size is 3 and i is 1, so 1+2>=3
            // fails.
            if (i + 2 >= text.size()) {
                return false;
            }
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high < 0 || low < 0) {
                return false;
            }
            // "\x4A" gives 4*16+10 = 74, the byte 'J'.
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string to_hex(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

bool from_hex(std::string_view hex, std::string& out) {
    out.clear();
    // An odd length such as "abc" cannot pair into bytes.
    if (hex.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = hex_value(hex[i]);
        int low = hex_value(hex[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

} // namespace vorn::keymgr
