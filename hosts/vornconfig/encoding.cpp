/*
 * Converts text between the locale's encoding, the process code page and UTF-8 for vornconfig.
 * Arguments are turned into the code page on the way in; results go out through print_text and
 * print_utf8_text. The file-wide s_raw flag, set once by print_raw_bytes, makes both writers skip
 * conversion to the locale. The UTF-8 helpers split text with utf8_character_length and convert
 * one character at a time, so one unconvertible character costs only itself.
 */
#include "encoding.h"

#include <algorithm>

#include "kernel/codepage.h"

namespace vornconfig {
namespace {

// Set only by print_raw_bytes and never cleared here, so --raw holds for the rest of the process.
bool s_raw = false;

} // namespace

void print_raw_bytes() {
    s_raw = true;
}

bool arguments_to_code_page(std::vector<std::string>& arguments) {
    const vorn::kernel::CodePage& page = vorn::kernel::process_code_page();
    for (std::string& argument : arguments) {
        // Each argument is replaced in place as it converts, so after a false return the ones
        // before the failing argument are already in the code page.
        std::optional<std::string> converted = page.from_locale(argument);
        if (!converted) {
            std::fprintf(stderr,
                         "vornconfig: the argument \"%s\" holds a character that code page %u "
                         "cannot hold (or is not text in the locale's encoding, %s)\n",
                         argument.c_str(), page.number(), vorn::kernel::locale_encoding().c_str());
            return false;
        }
        argument = std::move(*converted);
    }
    return true;
}

void print_text(std::FILE* out, std::string_view text) {
    std::optional<std::string> shown;
    if (!s_raw) {
        const vorn::kernel::CodePage& page = vorn::kernel::process_code_page();
        shown = page.to_locale(text);
        // A text the locale cannot show is written unchanged after a warning, one warning per
        // call.
        if (!shown) {
            std::fprintf(stderr,
                         "vornconfig: a result holds text that %s cannot show; printed as the "
                         "bytes of code page %u\n",
                         vorn::kernel::locale_encoding().c_str(), page.number());
        }
    }
    if (shown) {
        text = *shown;
    }
    std::fwrite(text.data(), 1, text.size(), out);
}

std::size_t utf8_character_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Bytes below 0xc0, ASCII and stray continuation bytes alike, count as 1; 0xc0–0xdf give 2,
    // 0xe0–0xef 3, 0xf0 and up 4. min cuts the result at the end, so a lone "\xE2\x82" at 0 yields
    // 2, not 3.
    const std::size_t length = lead < 0xc0 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    return std::min(length, text.size() - at);
}

std::string utf8_in_code_page(std::string_view text) {
    const vorn::kernel::CodePage& page = vorn::kernel::process_code_page();
    std::string converted;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = utf8_character_length(text, at);
        std::optional<std::string> character = page.from_utf8(text.substr(at, length));
        // Each character the code page cannot hold becomes one "?", so the rest of the text still
        // converts.
        converted += character ? *character : "?";
        at += length;
    }
    return converted;
}

std::string code_page_in_utf8(std::string_view text) {
    const vorn::kernel::CodePage& page = vorn::kernel::process_code_page();
    // The whole text is tried first; only if that fails is it converted piece by piece, using the
    // code page's own character lengths.
    if (std::optional<std::string> whole = page.to_utf8(text)) {
        return *whole;
    }
    std::string converted;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = page.character_length(text, at);
        std::optional<std::string> character = page.to_utf8(text.substr(at, length));
        converted += character ? *character : "\xEF\xBF\xBD"; // U+FFFD
        at += length;
    }
    return converted;
}

std::wstring utf8_wide(std::string_view text) {
    std::wstring wide;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_character_length(text, at);
        const auto lead = static_cast<unsigned char>(text[at]);
        // What the lead byte announces: 0 for a byte that leads no character.
        const std::size_t wanted = lead < 0x80    ? 1
                                   : lead < 0xc0  ? 0
                                   : lead >= 0xf0 ? 4
                                   : lead >= 0xe0 ? 3
                                                  : 2;
        // The mask keeps the lead byte's payload bits: 0x1f for 2 bytes, 0x0f for 3, 0x07 for 4.
        // For "é" (C3 A9), 0xC3 & 0x1f = 3, then (3 << 6) | 0x29 = 0xE9.
        char32_t code = wanted > 1 ? lead & (0x7fU >> wanted) : lead;
        // A sequence cut short by the end of the text, or led by a continuation byte (wanted 0),
        // is not whole and becomes U+FFFD.
        bool whole = wanted == length;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            whole = whole && (next & 0xc0U) == 0x80;
            code = (code << 6U) | (next & 0x3fU);
        }
        wide += whole && code <= 0x10ffff ? static_cast<wchar_t>(code) : L'\uFFFD';
        at += length;
    }
    return wide;
}

void print_utf8_text(std::FILE* out, std::string_view text) {
    // The text is written unchanged only when the locale reports exactly "UTF-8" and --raw is off;
    // otherwise it passes through the code page.
    if (!s_raw && vorn::kernel::locale_encoding() == "UTF-8") {
        std::fwrite(text.data(), 1, text.size(), out);
        return;
    }
    print_text(out, utf8_in_code_page(text));
}

} // namespace vornconfig
