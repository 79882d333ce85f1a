// The process code page and the one place where its text meets UTF-8 and the locale's
// encoding, as the A-to-W boundary does on the system this platform stands for.
//
// The code page is VORN_CODEPAGE (read on every call), 1252 when unset or not one the
// platform knows. Conversions go through the C library's iconv; a character that the
// target cannot represent, an unmapped byte and a lead byte without its trail byte make
// a conversion fail: nothing is ever substituted.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::kernel {

class CodePage {
public:
    struct LeadRange {
        unsigned char first;
        unsigned char last;
    };

    CodePage(unsigned number, std::vector<LeadRange> leadRanges);

    unsigned number() const { return m_number; }
    // The name iconv knows the code page by.
    const char* iconv_name() const { return m_iconvName.c_str(); }
    bool is_lead_byte(unsigned char byte) const { return m_lead[byte]; }
    bool double_byte() const { return !m_leadRanges.empty(); }

    // The length of the character at text[at]: 2 for a lead byte with a byte after it,
    // otherwise 1 (a lead byte at the end stands alone).
    std::size_t character_length(std::string_view text, std::size_t at) const {
        return m_lead[static_cast<unsigned char>(text[at])] && at + 1 < text.size() ? 2 : 1;
    }
    // Where the character that holds text[at] begins (at itself at a character's start or
    // past the end). A trail byte may look like a lead byte, so this reads from the start.
    std::size_t character_start(std::string_view text, std::size_t at) const;
    // Whether the text ends in a lead byte without its trail byte: half a character.
    bool ends_inside_character(std::string_view text) const;

    std::optional<std::string> to_utf8(std::string_view text) const;
    std::optional<std::string> from_utf8(std::string_view utf8) const;
    // The same into the caller's buffer, for text that must not reach an ordinary heap
    // string (a typed password): the length, or -1 when a character cannot be converted or
    // the buffer cannot take it all.
    long to_utf8(std::string_view text, char* out, std::size_t capacity) const;
    long from_utf8(std::string_view utf8, char* out, std::size_t capacity) const;
    // The locale's encoding is LC_CTYPE's codeset; the C locale's ASCII counts as UTF-8,
    // as host file names are UTF-8 whatever the locale.
    std::optional<std::string> to_locale(std::string_view text) const;
    std::optional<std::string> from_locale(std::string_view text) const;
    // The text as wide characters, for a wide-character screen.
    std::optional<std::wstring> to_wide(std::string_view text) const;
    // The text as a screen shows it: what is no character of the code page (an unmapped
    // byte, a lead byte cut from its trail byte) shows as U+FFFD, one for each character.
    std::wstring shown_wide(std::string_view text) const;

    // Letters in capitals or small letters, by whole characters: a single-byte character
    // that is a letter with a case partner in the code page is changed, a double-byte
    // character never is (so neither is its trail byte).
    std::string upper_case(std::string_view text) const;
    std::string lower_case(std::string_view text) const;
    // The same in place, for text that must not be copied (a typed password).
    void upper_case_in_place(char* text, std::size_t size) const;
    void lower_case_in_place(char* text, std::size_t size) const;

private:
    using CaseTable = std::array<unsigned char, 256>;
    void build_case_tables() const;
    void map_in_place(char* text, std::size_t size, const CaseTable& table) const;

    unsigned m_number;
    std::string m_iconvName;
    std::vector<LeadRange> m_leadRanges;
    std::array<bool, 256> m_lead{};
    mutable std::once_flag m_caseTablesBuilt;
    mutable CaseTable m_upper{};
    mutable CaseTable m_lower{};
};

// The code page VORN_CODEPAGE names, or 1252.
const CodePage& process_code_page();

// A code page the platform knows by its number; nothing for another number.
const CodePage* code_page(unsigned number);

// Every code page the platform knows, by number.
std::vector<unsigned> known_code_pages();

// A program argument in the code page: converted from the locale's encoding, or kept as it
// is when it is no text there or holds a character the code page cannot (a caller that
// passes code-page bytes, as a Windows program's setup would).
std::string argument_in_code_page(std::string_view argument);

// Whether text is well-formed UTF-8.
bool is_utf8(std::string_view text);

// The locale's encoding as iconv names it (UTF-8 for the C locale); the locale is opened
// once for each setting of LC_ALL, LC_CTYPE, LANG and LOCPATH, not at every call.
std::string locale_encoding();

} // namespace vorn::kernel
