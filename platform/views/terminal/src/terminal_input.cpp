/*
 * Decodes terminal bytes one event at a time. decode_input chooses by the first byte: Escape
 * handling, control keys, UTF-8 characters or plain ASCII. sequence splits ESC [ and ESC O
 * sequences into parameters and a final byte for final_key, which hands SGR mouse reports to
 * mouse_report and numbered "~" keys to tilde_key. Each result says how many bytes it used; 0
 * means wait for more, and complete turns what is still unfinished into a lone Escape or drops it.
 */
#include "views/terminal_input.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace vorn::views {

namespace {

constexpr char kEscape = '\033';

TermEvent key(TermKey which, char character = 0) {
    TermEvent event;
    event.key = which;
    event.character = character;
    return event;
}

// ESC [ < button ; column ; row (M press or motion, m release), 1-based cells.
TermEvent mouse_report(std::string_view parameters, char final) {
    int values[3] = {0, 0, 0};
    int index = 0;
    // substr(1) skips the '<'. The cap of 100000 keeps values from overflowing, and a fourth field
    // is refused.
    for (char c : parameters.substr(1)) {
        if (c == ';') {
            if (++index > 2) {
                return key(TermKey::none);
            }
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            values[index] = values[index] * 10 + (c - '0');
            if (values[index] > 100000) {
                return key(TermKey::none);
            }
        } else {
            return key(TermKey::none);
        }
    }
    // Exactly three fields are needed, with 1-based cell numbers.
    if (index != 2 || values[1] < 1 || values[2] < 1) {
        return key(TermKey::none);
    }
    TermEvent event = key(TermKey::mouse);
    const int code = values[0];
    // Bit 32 marks motion, bit 64 the wheel, and the low two bits the button (3: none). Example:
    // "<0;10;5M" is a left press at column 9, row 4.
    event.motion = (code & 32) != 0;
    if (code & 64) {
        event.button = (code & 1) ? MouseButton::wheel_down : MouseButton::wheel_up;
    } else {
        static constexpr MouseButton kButtons[] = {MouseButton::left, MouseButton::middle,
                                                   MouseButton::right, MouseButton::none};
        event.button = kButtons[code & 3];
    }
    // Motion never counts as a press or release, and a hover reports button none.
    event.pressed = final == 'M' && !event.motion && event.button != MouseButton::none;
    event.released = final == 'm' && !event.motion && event.button != MouseButton::none;
    event.column = values[1] - 1;
    event.row = values[2] - 1;
    return event;
}

TermEvent tilde_key(std::string_view parameters) {
    // atoi stops at the first non-digit, so a modifier after ';' is ignored. Example: "3;5" gives
    // 3, Delete.
    const int number = std::atoi(std::string(parameters).c_str());
    switch (number) {
    case 1:
    case 7:
        return key(TermKey::home);
    case 3:
        return key(TermKey::del);
    case 4:
    case 8:
        return key(TermKey::end);
    case 11:
        return key(TermKey::f1);
    case 12:
        return key(TermKey::f2);
    case 14:
        return key(TermKey::f4);
    default:
        return key(TermKey::none);
    }
}

TermEvent final_key(char introducer, std::string_view parameters, char final) {
    if (introducer == '[' && !parameters.empty() && parameters[0] == '<') {
        return (final == 'M' || final == 'm') ? mouse_report(parameters, final)
                                              : key(TermKey::none);
    }
    switch (final) {
    case 'A':
        return key(TermKey::up);
    case 'B':
        return key(TermKey::down);
    case 'C':
        return key(TermKey::right);
    case 'D':
        return key(TermKey::left);
    case 'H':
        return key(TermKey::home);
    case 'F':
        return key(TermKey::end);
    case 'Z':
        return key(TermKey::shift_tab);
    case 'P':
        return key(TermKey::f1);
    case 'Q':
        // Q and S are F2 and F4 only after ESC O; P is F1 after either introducer.
        return introducer == 'O' ? key(TermKey::f2) : key(TermKey::none);
    case 'S':
        return introducer == 'O' ? key(TermKey::f4) : key(TermKey::none);
    case '~':
        return tilde_key(parameters);
    default:
        return key(TermKey::none);
    }
}

// ESC [ or ESC O, parameter bytes, one final byte.
Decoded sequence(std::string_view bytes, bool complete) {
    const char introducer = bytes[1];
    std::size_t at = 2;
    // Parameter bytes are 0x20 to 0x3F. When they run out, the decoder waits, or once complete
    // takes the ESC alone, so the bytes after it decode next as characters.
    while (at < bytes.size() && bytes[at] >= 0x20 && bytes[at] <= 0x3F) {
        ++at;
    }
    if (at == bytes.size()) {
        if (complete) {
            return {key(TermKey::escape), 1};
        }
        return {key(TermKey::none), 0};
    }
    const char final = bytes[at];
    // An out-of-range final byte is not used: the ESC and parameters go, and that byte decodes
    // next.
    if (final < 0x40 || final > 0x7E) {
        return {key(TermKey::none), at};
    }
    return {final_key(introducer, bytes.substr(2, at - 2), final), at + 1};
}

// The length of the UTF-8 sequence that starts with byte, 0 for a byte that starts none.
std::size_t utf8_length(unsigned char byte) {
    // Lead bytes C0, C1 and F5 to FF start no sequence, so they are dropped.
    if (byte >= 0xC2 && byte <= 0xDF) {
        return 2;
    }
    if (byte >= 0xE0 && byte <= 0xEF) {
        return 3;
    }
    return byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
}

// One UTF-8 character from the front of bytes (its first byte beyond ASCII).
Decoded utf8_character(std::string_view bytes, bool complete) {
    const std::size_t length = utf8_length(static_cast<unsigned char>(bytes[0]));
    if (length == 0) {
        return {key(TermKey::none), 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A cut-short character waits for more, or once complete drops the bytes so far.
        if (i == bytes.size()) {
            return complete ? Decoded{key(TermKey::none), i} : Decoded{key(TermKey::none), 0};
        }
        // A byte that does not continue the character ends the drop before it and decodes next.
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
            return {key(TermKey::none), i};
        }
    }
    TermEvent event = key(TermKey::character);
    std::copy_n(bytes.begin(), length, event.utf8);
    event.utf8Length = length;
    return {event, length};
}

} // namespace

Decoded decode_input(std::string_view bytes, bool complete) {
    if (bytes.empty()) {
        return {key(TermKey::none), 0};
    }
    const char first = bytes[0];
    if (first == kEscape) {
        if (bytes.size() == 1) {
            return complete ? Decoded{key(TermKey::escape), 1} : Decoded{key(TermKey::none), 0};
        }
        const char second = bytes[1];
        if (second == '[' || second == 'O') {
            return sequence(bytes, complete);
        }
        // ESC and a letter or digit is Alt with that character; both bytes are used.
        if (std::isalnum(static_cast<unsigned char>(second))) {
            return {key(TermKey::alt_letter, second), 2};
        }
        // ESC before any other byte is Escape alone, and the next byte decodes on its own.
        return {key(TermKey::escape), 1};
    }
    switch (first) {
    case '\t':
        return {key(TermKey::tab), 1};
    case '\r':
    case '\n':
        return {key(TermKey::enter), 1};
    case '\x7f':
    case '\b':
        return {key(TermKey::backspace), 1};
    // 0x10 is what Ctrl-P sends.
    case '\x10':
        return {key(TermKey::ctrl_p), 1};
    default:
        break;
    }
    // Every other control byte is dropped.
    if (static_cast<unsigned char>(first) < 0x20) {
        return {key(TermKey::none), 1};
    }
    if (static_cast<unsigned char>(first) >= 0x80) {
        return utf8_character(bytes, complete);
    }
    return {key(TermKey::character, first), 1};
}

} // namespace vorn::views
