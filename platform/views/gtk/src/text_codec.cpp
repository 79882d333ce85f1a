#include "text_codec.h"

namespace vorn::views::gtk {

std::string to_utf8(std::string_view ansi) {
    std::string text;
    to_utf8(ansi, text);
    return text;
}

void to_utf8(std::string_view ansi, std::string& text) {
    text.clear();
    text.reserve(ansi.size() * 2);
    for (char c : ansi) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
}

std::optional<std::string> to_ansi(std::string_view utf8) {
    std::string text;
    if (!to_ansi(utf8, text)) {
        return std::nullopt;
    }
    return text;
}

bool to_ansi(std::string_view utf8, std::string& text) {
    text.clear();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            text += static_cast<char>(byte);
            continue;
        }
        // Only two-byte forms of U+0080..U+00FF have a single-byte equivalent.
        if ((byte & 0xFE) != 0xC2 || i + 1 >= utf8.size() ||
            (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) != 0x80) {
            return false;
        }
        const auto next = static_cast<unsigned char>(utf8[++i]);
        text += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
    }
    return true;
}

std::string to_mnemonic(std::string_view ansi) {
    std::string marked;
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        if (ansi[i] == '&' && i + 1 < ansi.size()) {
            if (ansi[i + 1] == '&') {
                marked += '&';
            } else {
                marked += '_';
                marked += ansi[i + 1];
            }
            ++i;
        } else if (ansi[i] == '_') {
            marked += "__";
        } else {
            marked += ansi[i];
        }
    }
    return to_utf8(marked);
}

std::string without_mnemonic(std::string_view ansi) {
    std::string plain;
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        if (ansi[i] == '&' && i + 1 < ansi.size()) {
            ++i;
        }
        plain += ansi[i];
    }
    return to_utf8(plain);
}

} // namespace vorn::views::gtk
