// The code pages the platform knows, their lead bytes and their letters' cases.
#include "kernel/codepage.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <deque>
#include <langinfo.h>
#include <locale.h>
#include <mutex>

#include "iconv_text.h"

namespace vorn::kernel {
namespace {

// Used when VORN_CODEPAGE names no known page; process_code_page dereferences code_page() of it
// unchecked, so this number must stay in the table below.
constexpr unsigned kDefaultCodePage = 1252;

// The lead bytes are those the system's code page tables give.
// A deque, as a page never moves (its case tables are built in place on first use).
const std::deque<CodePage>& code_pages() {
    // Built once on first call as a static local and never changed afterwards, so the pointers
    // code_page hands out stay valid for the process. Fourteen single-byte pages get no lead
    // ranges; 932 gets two, and 936, 949 and 950 get one each.
    static const std::deque<CodePage> s_pages = [] {
        std::deque<CodePage> pages;
        for (unsigned number : {437U, 850U, 852U, 866U, 874U, 1250U, 1251U, 1252U, 1253U, 1254U,
                                1255U, 1256U, 1257U, 1258U}) {
            pages.emplace_back(number, std::vector<CodePage::LeadRange>{});
        }
        pages.emplace_back(932, std::vector<CodePage::LeadRange>{{0x81, 0x9F}, {0xE0, 0xFC}});
        for (unsigned number : {936U, 949U, 950U}) {
            pages.emplace_back(number, std::vector<CodePage::LeadRange>{{0x81, 0xFE}});
        }
        return pages;
    }();
    return s_pages;
}

// Every known code page holds ASCII as ASCII, and so do UTF-8 and every encoding a locale
// can have, so such text needs no conversion: most of what a dialog shows is ASCII, and a
// program that converts none never loads the system's conversion modules.
bool ascii(std::string_view text) {
    // Empty text counts as ASCII and takes the copy path.
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// ASCII text copied into the caller's buffer: its length, or -1 when it does not fit.
long copy_ascii(std::string_view text, char* out, std::size_t capacity) {
    // A size equal to capacity still fits; no terminating NUL is written.
    if (text.size() > capacity) {
        return -1;
    }
    std::memcpy(out, text.data(), text.size());
    return static_cast<long>(text.size());
}

// A Unicode locale for the case of letters, whatever the process's own locale is.
locale_t unicode_locale() {
    // Made once and never freed; when newlocale fails it yields a null locale_t, which
    // build_case_tables checks before use.
    static const locale_t s_locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return s_locale;
}

} // namespace

// Every byte in each inclusive range is marked in m_lead: for 932 that is 0x81–0x9F and 0xE0–0xFC,
// 31 + 29 = 60 lead bytes. The iconv name is "CP" followed by the number, e.g. "CP932".
CodePage::CodePage(unsigned number, std::vector<LeadRange> leadRanges)
    : m_number(number), m_iconvName("CP" + std::to_string(number)),
      m_leadRanges(std::move(leadRanges)) {
    for (const LeadRange& range : m_leadRanges) {
        for (unsigned byte = range.first; byte <= range.last; ++byte) {
            m_lead[byte] = true;
        }
    }
}

// A conversion that fails anywhere gives nothing; no partial text is returned.
std::optional<std::string> CodePage::to_utf8(std::string_view text) const {
    if (ascii(text)) {
        return std::string(text);
    }
    return iconv_text(iconv_name(), "UTF-8", text);
}

std::optional<std::string> CodePage::from_utf8(std::string_view utf8) const {
    if (ascii(utf8)) {
        return std::string(utf8);
    }
    return iconv_text("UTF-8", iconv_name(), utf8);
}

// Both refusals of iconv_into, bad text and too small a buffer, become -1, the value copy_ascii
// gives when text does not fit, so a caller cannot tell them apart.
long CodePage::to_utf8(std::string_view text, char* out, std::size_t capacity) const {
    if (ascii(text)) {
        return copy_ascii(text, out, capacity);
    }
    const long written = iconv_into(iconv_name(), "UTF-8", text, out, capacity);
    return written < 0 ? -1 : written;
}

long CodePage::from_utf8(std::string_view utf8, char* out, std::size_t capacity) const {
    if (ascii(utf8)) {
        return copy_ascii(utf8, out, capacity);
    }
    const long written = iconv_into("UTF-8", iconv_name(), utf8, out, capacity);
    return written < 0 ? -1 : written;
}

// locale_encoding is asked on each call, so a change to LC_ALL, LC_CTYPE, LANG or LOCPATH applies
// to the next conversion.
std::optional<std::string> CodePage::to_locale(std::string_view text) const {
    if (ascii(text)) {
        return std::string(text);
    }
    return iconv_text(iconv_name(), locale_encoding().c_str(), text);
}

std::optional<std::string> CodePage::from_locale(std::string_view text) const {
    if (ascii(text)) {
        return std::string(text);
    }
    return iconv_text(locale_encoding().c_str(), iconv_name(), text);
}

// ASCII bytes are widened one for one. iconv's WCHAR_T output is wchar_t values in memory order,
// copied out whole: with a 4-byte wchar_t, three characters come back as 12 bytes and make a
// 3-character string.
std::optional<std::wstring> CodePage::to_wide(std::string_view text) const {
    if (ascii(text)) {
        return std::wstring(text.begin(), text.end());
    }
    std::optional<std::string> wide = iconv_text(iconv_name(), "WCHAR_T", text);
    if (!wide) {
        return std::nullopt;
    }
    std::wstring characters(wide->size() / sizeof(wchar_t), L'\0');
    std::memcpy(characters.data(), wide->data(), characters.size() * sizeof(wchar_t));
    return characters;
}

// When the whole text cannot be converted, it goes piece by piece as character_length divides it,
// and each piece that fails alone becomes one U+FFFD, so the rest still shows.
std::wstring CodePage::shown_wide(std::string_view text) const {
    if (std::optional<std::wstring> whole = to_wide(text)) {
        return *whole;
    }
    std::wstring shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = character_length(text, at);
        std::optional<std::wstring> one = to_wide(text.substr(at, length));
        shown += one ? *one : std::wstring(1, L'\uFFFD');
        at += length;
    }
    return shown;
}

// Each single-byte character through Unicode and back: its partner in the other case when
// the code page holds that as one byte, else itself.
void CodePage::build_case_tables() const {
    // Every byte first maps to itself, so bytes with no one-byte partner, NUL and lead bytes
    // included, come out unchanged.
    for (unsigned byte = 0; byte < 256; ++byte) {
        m_upper[byte] = m_lower[byte] = static_cast<unsigned char>(byte);
    }
    locale_t unicode = unicode_locale();
    for (unsigned byte = 1; byte < 256; ++byte) {
        if (m_lead[byte]) {
            continue;
        }
        const char single = static_cast<char>(byte);
        auto wide = iconv_text(iconv_name(), "WCHAR_T", std::string_view(&single, 1));
        // A byte that converts to no wide character, or to more than one, keeps itself.
        if (!wide || wide->size() != sizeof(wchar_t)) {
            continue;
        }
        wchar_t character = 0;
        std::memcpy(&character, wide->data(), sizeof character);
        // A partner is stored only when it differs from the character and converts back to exactly
        // one byte that is not a lead byte; a case partner the page lacks, or holds only as a
        // double-byte character, leaves the byte as it is.
        auto partner = [&](wint_t other, CaseTable& table) {
            if (other == static_cast<wint_t>(character)) {
                return;
            }
            const auto otherWide = static_cast<wchar_t>(other);
            auto back = iconv_text(
                "WCHAR_T", iconv_name(),
                std::string_view(reinterpret_cast<const char*>(&otherWide), sizeof otherWide));
            if (back && back->size() == 1 && !m_lead[static_cast<unsigned char>((*back)[0])]) {
                table[byte] = static_cast<unsigned char>((*back)[0]);
            }
        };
        // Without the C.UTF-8 locale only bytes below 0x80 get partners, through std::toupper and
        // std::tolower; the others map to themselves.
        if (unicode != nullptr) {
            partner(::towupper_l(static_cast<wint_t>(character), unicode), m_upper);
            partner(::towlower_l(static_cast<wint_t>(character), unicode), m_lower);
        } else if (byte < 0x80) {
            partner(static_cast<wint_t>(std::toupper(static_cast<int>(byte))), m_upper);
            partner(static_cast<wint_t>(std::tolower(static_cast<int>(byte))), m_lower);
        }
    }
}

// Walks from byte 0, one character_length at a time, to the character that holds at, so each call
// costs a pass from the start; an at past the end gives the text's size.
std::size_t CodePage::character_start(std::string_view text, std::size_t at) const {
    std::size_t start = 0;
    while (start < text.size() && start + character_length(text, start) <= at) {
        start += character_length(text, start);
    }
    return std::min(start, at);
}

// True only when the last byte is a lead byte that begins a character of its own, i.e. a
// double-byte character cut after its first byte; a lead value that is the trail of the character
// before does not count. last is used only once the text is known not to be empty.
bool CodePage::ends_inside_character(std::string_view text) const {
    const std::size_t last = text.size() - 1;
    return !text.empty() && m_lead[static_cast<unsigned char>(text[last])] &&
           character_start(text, last) == last;
}

// Only one-byte characters go through the table: a trail byte of a double-byte character may equal
// an ASCII letter and must not change case.
void CodePage::map_in_place(char* text, std::size_t size, const CaseTable& table) const {
    const std::string_view whole(text, size);
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = character_length(whole, at);
        if (length == 1) {
            text[at] = static_cast<char>(table[static_cast<unsigned char>(text[at])]);
        }
        at += length;
    }
}

std::string CodePage::upper_case(std::string_view text) const {
    std::string result(text);
    upper_case_in_place(result.data(), result.size());
    return result;
}

std::string CodePage::lower_case(std::string_view text) const {
    std::string result(text);
    lower_case_in_place(result.data(), result.size());
    return result;
}

// Both case functions share one once_flag, so the first call of either, on any thread, builds both
// tables, and concurrent callers wait until they are built.
void CodePage::upper_case_in_place(char* text, std::size_t size) const {
    std::call_once(m_caseTablesBuilt, [this] { build_case_tables(); });
    map_in_place(text, size, m_upper);
}

void CodePage::lower_case_in_place(char* text, std::size_t size) const {
    std::call_once(m_caseTablesBuilt, [this] { build_case_tables(); });
    map_in_place(text, size, m_lower);
}

// A linear search of the table; nullptr for a number it does not hold.
const CodePage* code_page(unsigned number) {
    for (const CodePage& page : code_pages()) {
        if (page.number() == number) {
            return &page;
        }
    }
    return nullptr;
}

const CodePage& process_code_page() {
    // Read on every call. The value must be wholly consumed by strtoul in base 10, below 100000
    // and a page of the table: "932" picks 932, while "932x" or an unknown number falls back to
    // the default.
    const char* setting = std::getenv("VORN_CODEPAGE");
    if (setting != nullptr && *setting != '\0') {
        char* end = nullptr;
        const unsigned long number = std::strtoul(setting, &end, 10);
        if (*end == '\0' && number < 100000) {
            if (const CodePage* page = code_page(static_cast<unsigned>(number))) {
                return *page;
            }
        }
    }
    return *code_page(kDefaultCodePage);
}

// In table order: the single-byte pages, then 932, 936, 949 and 950.
std::vector<unsigned> known_code_pages() {
    std::vector<unsigned> numbers;
    for (const CodePage& page : code_pages()) {
        numbers.push_back(page.number());
    }
    return numbers;
}

// An argument that cannot be converted is passed on with its bytes unchanged.
std::string argument_in_code_page(std::string_view argument) {
    return process_code_page().from_locale(argument).value_or(std::string(argument));
}

// Converting UTF-8 to UTF-8 fails on any invalid sequence, which makes iconv the validator; ASCII
// text never reaches it.
bool is_utf8(std::string_view text) {
    return ascii(text) || iconv_text("UTF-8", "UTF-8", text).has_value();
}

// The four variables, each followed by a NUL, form the cache key, so a change to any of them opens
// the locale again; unset and empty give the same key. The lock is held across newlocale, so
// concurrent callers open it once. The codeset stays UTF-8 when the locale cannot be made or
// reports an empty name or the plain-ASCII name; an empty s_codeset marks that nothing was read
// yet.
std::string locale_encoding() {
    // Opening the locale maps its character tables: done once for each setting of the
    // variables that choose it, not once for each text a program prints.
    static std::mutex s_mutex;
    static std::string s_setting;
    static std::string s_codeset;
    std::string setting;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"}) {
        const char* value = std::getenv(variable);
        setting += value != nullptr ? value : "";
        setting += '\0';
    }
    const std::lock_guard<std::mutex> lock(s_mutex);
    if (s_codeset.empty() || setting != s_setting) {
        s_setting = std::move(setting);
        s_codeset = "UTF-8";
        if (locale_t own = ::newlocale(LC_CTYPE_MASK, "", nullptr); own != nullptr) {
            std::string codeset = ::nl_langinfo_l(CODESET, own);
            ::freelocale(own);
            if (!codeset.empty() && codeset != "ANSI_X3.4-1968") {
                s_codeset = std::move(codeset);
            }
        }
    }
    return s_codeset;
}

} // namespace vorn::kernel
