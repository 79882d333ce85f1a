#include "text_codec.h"

#include <cstring>

namespace vorn::views::gtk {

namespace {

CodePageText s_page{};

// A UTF-8 form takes at most four bytes for a character of at most two code-page bytes,
// and a code-page form never more bytes than the UTF-8 form.
std::size_t room_for(std::string_view text) {
    return text.size() * 4 + 8;
}

std::size_t character_length(std::string_view ansi, std::size_t at) {
    return at + 1 < ansi.size() && s_page.is_lead_byte(static_cast<unsigned char>(ansi[at])) ? 2
                                                                                             : 1;
}

// Each character on its own, for a text that does not convert as a whole: a byte that is
// no character of the code page is shown as such, the rest as it is.
void to_utf8_by_character(std::string_view ansi, user::Text& text) {
    std::size_t written = 0;
    for (std::size_t at = 0; at < ansi.size();) {
        const std::size_t length = character_length(ansi, at);
        const long converted =
            s_page.to_utf8(ansi.data() + at, length, text.data() + written, text.size() - written);
        if (converted < 0) {
            std::memcpy(text.data() + written, kUnshownCharacter.data(), kUnshownCharacter.size());
            written += kUnshownCharacter.size();
        } else {
            written += static_cast<std::size_t>(converted);
        }
        at += length;
    }
    text.resize(written);
}

// The start of the character that holds byte position (the position itself between two).
std::size_t character_start(std::string_view ansi, std::size_t position) {
    std::size_t at = 0;
    while (at < ansi.size() && at + character_length(ansi, at) <= position) {
        at += character_length(ansi, at);
    }
    return at;
}

std::size_t utf8_length(std::string_view utf8) {
    std::size_t characters = 0;
    for (const char c : utf8) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return characters;
}

} // namespace

void use_code_page(const CodePageText& page) {
    s_page = page;
}

std::string to_utf8(std::string_view ansi) {
    user::Text text;
    to_utf8(ansi, text);
    return {text.data(), text.size()};
}

void to_utf8(std::string_view ansi, user::Text& text) {
    text.assign(room_for(ansi), '\0');
    const long converted = s_page.to_utf8(ansi.data(), ansi.size(), text.data(), text.size());
    if (converted < 0) {
        to_utf8_by_character(ansi, text);
    } else {
        text.resize(static_cast<std::size_t>(converted));
    }
}

bool to_ansi(std::string_view utf8, user::Text& text) {
    text.assign(room_for(utf8), '\0');
    const long converted = s_page.from_utf8(utf8.data(), utf8.size(), text.data(), text.size());
    text.resize(converted < 0 ? 0 : static_cast<std::size_t>(converted));
    return converted >= 0;
}

std::string to_mnemonic(std::string_view ansi) {
    std::string marked;
    for (std::size_t at = 0; at < ansi.size();) {
        const std::size_t length = character_length(ansi, at);
        if (ansi[at] == '&' && at + 1 < ansi.size()) {
            const std::size_t marks = character_length(ansi, at + 1);
            if (ansi[at + 1] == '&') {
                marked += '&';
            } else {
                marked += '_';
                marked.append(ansi.substr(at + 1, marks));
            }
            at += 1 + marks;
            continue;
        }
        marked.append(ansi[at] == '_' ? "__" : ansi.substr(at, length));
        at += length;
    }
    return to_utf8(marked);
}

std::string without_mnemonic(std::string_view ansi) {
    std::string plain;
    for (std::size_t at = 0; at < ansi.size();) {
        if (ansi[at] == '&' && at + 1 < ansi.size()) {
            ++at;
        }
        const std::size_t length = character_length(ansi, at);
        plain.append(ansi.substr(at, length));
        at += length;
    }
    return to_utf8(plain);
}

bool fit_to_room(const WindowSnapshot& edit, user::Text& ansi) {
    const std::size_t kept = edit.textLength - (edit.selEnd - edit.selStart);
    const std::size_t room = edit.limit > kept ? edit.limit - kept : 0;
    if (ansi.size() <= room) {
        return true;
    }
    ansi.resize(character_start(ansi, room)); // no new memory: a password stays where it is
    return false;
}

// Through the conversion, as the entry shows the text: a code page that composes
// characters (1258) may show two of its characters as one.
std::size_t character_position(std::string_view ansi, std::size_t bytePosition) {
    user::Text shown; // the text may be a password
    to_utf8(ansi.substr(0, character_start(ansi, bytePosition)), shown);
    return utf8_length(shown);
}

// The last character start the entry counts no further than characterPosition, found by
// halving: the character count never falls as the byte position grows.
std::size_t byte_position(std::string_view ansi, std::size_t characterPosition) {
    std::size_t low = 0;
    std::size_t high = ansi.size();
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (character_position(ansi, middle) <= characterPosition) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return character_start(ansi, low);
}

} // namespace vorn::views::gtk
