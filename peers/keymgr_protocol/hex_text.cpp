/*
 * Converts bytes to and from hex text. to_hex writes two lower-case digits per byte, high nibble
 * first. from_hex reads pairs back through hex_digit, which accepts either case.
 */
#include "hex_text.h"

namespace vorn::keymgr {

std::string to_hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        // Byte 0xC0 gives 'c' from its high nibble 12 and '0' from its low nibble 0.
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

int hex_digit(char c) {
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

bool from_hex(std::string_view hex, std::string& out) {
    out.clear();
    // An odd count would leave half a byte, so 'abc' fails at once with out empty.
    if (hex.size() % 2 != 0) {
        return false;
    }
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_digit(hex[i]);
        const int low = hex_digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            // Clearing drops the bytes decoded before the bad pair, so 'c0zz' leaves out empty
            // rather than holding c0.
            out.clear();
            return false;
        }
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

} // namespace vorn::keymgr
