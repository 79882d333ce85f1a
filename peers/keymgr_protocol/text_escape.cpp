/*
 * Quotes text for a line-based wire format and reads it back. escape writes backslash and double
 * quote as backslash escapes, tab, newline and carriage return as \t, \n and \r, and any other
 * control byte or DEL as \xHH; every other byte passes through. unescape accepts exactly those
 * escapes, decoding \xHH through append_hex_escape.
 */
#include "text_escape.h"

namespace vorn::keymgr {

namespace {

// The byte of a \xHH escape whose x is at text[at], appended to out; at moves to its last
// digit. False when two hex digits do not follow.
bool append_hex_escape(std::string_view text, std::size_t& at, std::string& out) {
    // Both digits must lie inside text, at text[at+1] and text[at+2]; for "\x4" (size 3, at 1) the
    // check 3 >= 3 fails early.
    if (at + 2 >= text.size()) {
        return false;
    }
    std::string byte;
    if (!from_hex(text.substr(at + 1, 2), byte)) {
        return false;
    }
    out += byte;
    // Leaves at on the second digit so the caller's loop increment steps past it.
    at += 2;
    return true;
}

} // namespace

std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Compared as unsigned so bytes 0x80 and above, negative when char is signed, are not
        // taken for control bytes and pass through unchanged.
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
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x" + to_hex(std::string_view(&c, 1));
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool unescape(std::string_view text, std::string& out) {
    // Cleared first; when false is returned out holds only the part decoded before the bad escape.
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A lone backslash at the very end of text fails.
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
        case 'x':
            if (!append_hex_escape(text, i, out)) {
                return false;
            }
            break;
        // Any other escaped character, including a literal tab or newline after a backslash, is
        // refused.
        default:
            return false;
        }
    }
    return true;
}

} // namespace vorn::keymgr
