// The code pages against the C library's own converters: lead bytes, unmapped bytes,
// characters with a 0x5C trail byte, letters' cases and the refusal of what cannot cross.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <string>
#include <windows.h>

#include "kernel/codepage.h"

// glibc's newlocale keeps the list it splits LOCPATH into (40 bytes a call, in
// __argz_add_sep). The test of the locale's encoding below sets LOCPATH: that leak is the
// C library's, not ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}

namespace {

using vorn::kernel::CodePage;

// What iconv itself makes of bytes, and how it fails.
struct Reference {
    std::optional<std::string> utf8;
    int error = 0;
};

Reference reference(const CodePage& page, const std::string& bytes) {
    iconv_t cd = ::iconv_open("UTF-8", page.iconv_name());
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page.iconv_name();
    std::string out(64, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* at = out.data();
    std::size_t outLeft = out.size();
    Reference result;
    constexpr auto kFailed = static_cast<std::size_t>(-1);
    if (::iconv(cd, &in, &inLeft, &at, &outLeft) == kFailed ||
        ::iconv(cd, nullptr, nullptr, &at, &outLeft) == kFailed) {
        result.error = errno;
    } else {
        out.resize(static_cast<std::size_t>(at - out.data()));
        result.utf8 = out;
    }
    ::iconv_close(cd);
    return result;
}

class EveryCodePage : public ::testing::TestWithParam<unsigned> {
protected:
    const CodePage& page() const { return *vorn::kernel::code_page(GetParam()); }
};

// Every byte that iconv finds incomplete by itself is a lead byte, and no lead byte is a
// character by itself (iconv has no characters in some rows the code page reserves, such
// as 0xC9 and 0xFE in 949, so those are refused outright); every other byte converts as
// iconv converts it, and one iconv has no character for is refused.
TEST_P(EveryCodePage, SingleBytesConvertAsTheCLibraryConvertsThem) {
    for (unsigned byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        const std::string single(1, static_cast<char>(byte));
        const Reference expected = reference(page(), single);
        const bool lead = page().is_lead_byte(static_cast<unsigned char>(byte));
        EXPECT_EQ(lead, lead ? !expected.utf8 : expected.error == EINVAL);
        EXPECT_EQ(page().to_utf8(single), expected.utf8);
        if (expected.utf8) {
            EXPECT_EQ(page().from_utf8(*expected.utf8), single);
        }
    }
}

// Every lead byte with the trail byte 0x5C is one character, never a character and a
// backslash: as text, and as the platform walks it.
class DoubleByteCodePage : public EveryCodePage {};

TEST_P(DoubleByteCodePage, ATrailByte0x5CIsPartOfItsCharacter) {
    ASSERT_TRUE(page().double_byte());
    ::setenv("VORN_CODEPAGE", std::to_string(GetParam()).c_str(), 1);
    for (unsigned lead = 0x81; lead < 256; ++lead) {
        if (!page().is_lead_byte(static_cast<unsigned char>(lead))) {
            continue;
        }
        SCOPED_TRACE(lead);
        const std::string text = std::string(1, static_cast<char>(lead)) + "\\";
        EXPECT_EQ(CharNextA(text.c_str()), text.c_str() + 2);
        EXPECT_EQ(CharPrevA(text.c_str(), text.c_str() + 2), text.c_str());
        const Reference expected = reference(page(), text.substr(0, 2));
        EXPECT_EQ(page().to_utf8(text.substr(0, 2)), expected.utf8);
        if (expected.utf8) {
            EXPECT_EQ(expected.utf8->find('\\'), std::string::npos);
            EXPECT_EQ(page().upper_case(text), text);
            EXPECT_EQ(page().lower_case(text), text);
        }
    }
    ::unsetenv("VORN_CODEPAGE");
}

// Letters fold only inside single-byte characters: a trail byte that is a letter in ASCII
// keeps its case, and a whole string keeps its length.
TEST_P(EveryCodePage, CaseFoldingLeavesDoubleByteCharactersAlone) {
    EXPECT_EQ(page().upper_case("abc-xyz_09"), "ABC-XYZ_09");
    EXPECT_EQ(page().lower_case("ABC-XYZ_09"), "abc-xyz_09");
    for (unsigned lead = 0x81; lead < 256; ++lead) {
        if (!page().is_lead_byte(static_cast<unsigned char>(lead))) {
            continue;
        }
        for (char trail : {'A', 'Z', 'a', 'z'}) {
            const std::string character{static_cast<char>(lead), trail};
            EXPECT_EQ(page().upper_case(character + "a"), character + "A") << lead;
            EXPECT_EQ(page().lower_case(character + "A"), character + "a") << lead;
        }
    }
}

// A character that no code page here holds, and a byte string that is no UTF-8, are
// refused rather than replaced.
TEST_P(EveryCodePage, WhatCannotCrossIsRefused) {
    EXPECT_FALSE(page().from_utf8("A\xF0\x9F\x98\x80").has_value()); // an emoji
    EXPECT_FALSE(page().from_utf8("A\xC3").has_value());             // cut UTF-8
    EXPECT_FALSE(page().from_utf8("\xFF\xFE").has_value());          // no UTF-8 at all
    EXPECT_EQ(page().from_utf8("plain ASCII"), "plain ASCII");
}

std::string page_name(const ::testing::TestParamInfo<unsigned>& page) {
    return "cp" + std::to_string(page.param);
}

INSTANTIATE_TEST_SUITE_P(KnownCodePages, EveryCodePage,
                         ::testing::ValuesIn(vorn::kernel::known_code_pages()), page_name);
INSTANTIATE_TEST_SUITE_P(KnownCodePages, DoubleByteCodePage,
                         ::testing::Values(932U, 936U, 949U, 950U), page_name);

TEST(CodePages, EachHasItsOwnLettersAndCharacters) {
    struct Case {
        unsigned page;
        std::string text;  // in the code page
        std::string utf8;  // the same text
        std::string upper; // in capitals, in the code page
    };
    const Case cases[] = {
        {1252, "B\xFCro caf\xE9 \x9C", "B\xC3\xBCro caf\xC3\xA9 \xC5\x93", "B\xDCRO CAF\xC9 \x8C"},
        {1252, "\xDF\xFF", "\xC3\x9F\xC3\xBF", "\xDF\x9F"}, // sharp s has no capital here
        {1251, "\xE4\xE0", "\xD0\xB4\xD0\xB0", "\xC4\xC0"},
        {850, "\x81", "\xC3\xBC", "\x9A"},
        {932, "\x83\x61\xB1", "\xE3\x83\x82\xEF\xBD\xB1", "\x83\x61\xB1"},
        {932, "\x95\x5C", "\xE8\xA1\xA8", "\x95\x5C"},
    };
    for (const Case& c : cases) {
        const CodePage& page = *vorn::kernel::code_page(c.page);
        SCOPED_TRACE(c.page);
        EXPECT_EQ(page.to_utf8(c.text), c.utf8);
        EXPECT_EQ(page.from_utf8(c.utf8), c.text);
        EXPECT_EQ(page.upper_case(c.text), c.upper);
        EXPECT_EQ(page.lower_case(page.upper_case(c.text)), page.lower_case(c.text));
    }
}

TEST(CodePages, ConversionIntoABufferFitsExactlyOrFails) {
    const CodePage& page = *vorn::kernel::code_page(932);
    const std::string text = "A\x95\x5C";     // "A" and a character with trail byte 0x5C
    const std::string utf8 = "A\xE8\xA1\xA8"; // the same in UTF-8
    char out[8];
    ASSERT_EQ(page.to_utf8(text, out, utf8.size()), static_cast<long>(utf8.size()));
    EXPECT_EQ(std::string(out, utf8.size()), utf8);
    EXPECT_EQ(page.to_utf8(text, out, utf8.size() - 1), -1); // no room for the last byte
    ASSERT_EQ(page.from_utf8(utf8, out, sizeof out), static_cast<long>(text.size()));
    EXPECT_EQ(std::string(out, text.size()), text);
    EXPECT_EQ(page.from_utf8("\xE2\x82\xAC", out, sizeof out), -1); // no euro sign in 932
}

// Whether the system's conversion modules (iconv's gconv) are loaded in this process.
bool conversion_module_loaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/gconv/") != std::string::npos && line.find(".so") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// ASCII is the same bytes in every code page, UTF-8 and the locale's encoding: it comes back
// as it went in, fits a buffer exactly or not at all, and a process that converts only
// ASCII never loads a conversion module (the first text that is not ASCII does).
TEST(CodePages, AsciiCrossesAsItIsWithoutTheConversionModules) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, with nothing loaded
    EXPECT_EXIT(
        {
            const std::string text = "Enter your PC-VORN password.\t~";
            bool same = true;
            for (unsigned number : {1252U, 932U}) {
                const CodePage& page = *vorn::kernel::code_page(number);
                char out[64];
                same = same && page.to_utf8(text) == text && page.from_utf8(text) == text &&
                       page.to_locale(text) == text && page.from_locale(text) == text &&
                       page.to_wide(text) == std::wstring(text.begin(), text.end()) &&
                       page.to_utf8(text, out, text.size()) == long(text.size()) &&
                       std::string(out, text.size()) == text &&
                       page.from_utf8(text, out, text.size() - 1) == -1;
            }
            const bool none = !conversion_module_loaded();
            const bool converted =
                vorn::kernel::code_page(1252)->to_utf8("caf\xE9") == "caf\xC3\xA9";
            std::exit(same && none && converted && conversion_module_loaded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A trail byte can look like a lead byte (0x81 is both in 932), so where a character
// begins, and whether text ends in half of one, depends on everything before it.
TEST(CodePages, CharacterStartsAreFoundFromTheBeginning) {
    const struct {
        unsigned page;
        std::string text;
        std::size_t at;
        std::size_t start;
        bool endsInside;
    } cases[] = {
        {932, "a\x81\x81\x81", 2, 1, true},
        {932, "a\x81\x81\x81", 3, 3, true},
        {932, "\x81\x81\x81\x81", 3, 2, false},
        {932, "\x95\x5C", 1, 0, false},
        {932, "\x83\x41", 2, 2, false}, // past the end: the end itself
        {932, "", 0, 0, false},
        {936, "\x81\x40\x81", 2, 2, true},
        {1252, "a\x81\x81", 2, 2, false},
    };
    for (const auto& c : cases) {
        const CodePage& page = *vorn::kernel::code_page(c.page);
        EXPECT_EQ(page.character_start(c.text, c.at), c.start) << c.page << " at " << c.at;
        EXPECT_EQ(page.ends_inside_character(c.text), c.endsInside) << c.page << " " << c.at;
    }
}

TEST(CodePages, TheProcessCodePageComesFromTheSettingAndDefaultsTo1252) {
    const struct {
        const char* setting; // null: unset
        unsigned page;
    } cases[] = {{nullptr, 1252}, {"", 1252},      {"932", 932},  {"1251", 1251},
                 {"65001", 1252}, {"cp932", 1252}, {"932x", 1252}};
    for (const auto& c : cases) {
        if (c.setting != nullptr) {
            ::setenv("VORN_CODEPAGE", c.setting, 1);
        } else {
            ::unsetenv("VORN_CODEPAGE");
        }
        EXPECT_EQ(vorn::kernel::process_code_page().number(), c.page)
            << (c.setting != nullptr ? c.setting : "(unset)");
    }
    ::unsetenv("VORN_CODEPAGE");
}

TEST(CodePages, TheCLocaleCountsAsUtf8) {
    const char* saved = std::getenv("LC_ALL");
    const std::string previous = saved != nullptr ? saved : "";
    for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
        ::setenv("LC_ALL", locale, 1);
        EXPECT_EQ(vorn::kernel::locale_encoding(), "UTF-8") << locale;
        EXPECT_EQ(vorn::kernel::code_page(1252)->to_locale("caf\xE9"), "caf\xC3\xA9") << locale;
        EXPECT_EQ(vorn::kernel::code_page(1252)->from_locale("caf\xC3\xA9"), "caf\xE9");
    }
    if (saved != nullptr) {
        ::setenv("LC_ALL", previous.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

// The environment variable's value, "" taken as unset, put back at the end of a test.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : m_name(name) {
        const char* value = std::getenv(name);
        m_value = value != nullptr ? value : "";
    }
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;
    ~SavedVariable() {
        if (m_value.empty()) {
            ::unsetenv(m_name);
        } else {
            ::setenv(m_name, m_value.c_str(), 1);
        }
    }

private:
    const char* m_name;
    std::string m_value;
};

// The encoding is kept from call to call, yet follows the locale's settings when they
// change: a Latin-1 locale made here (found through LOCPATH), then C.UTF-8, then Latin-1.
TEST(CodePages, TheLocalesEncodingFollowsItsSettingsFromCallToCall) {
    char made[] = "/tmp/vorn-locale-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string directory = made;
    // localedef warns of the categories POSIX leaves out; the locale is made all the same.
    const std::string command =
        "localedef -c -i POSIX -f ISO-8859-1 " + directory + "/latin1 >/dev/null 2>&1";
    const bool latin1 = std::system(command.c_str()) != -1 &&
                        std::filesystem::exists(directory + "/latin1/LC_CTYPE");
    if (!latin1) {
        std::filesystem::remove_all(directory);
        GTEST_SKIP() << "localedef could not make a Latin-1 locale (the locales package has it)";
    }
    const SavedVariable savedLocale("LC_ALL");
    const SavedVariable savedPath("LOCPATH");
    const CodePage& page = *vorn::kernel::code_page(1252);
    for (const bool utf8 : {false, true, false}) {
        if (utf8) {
            ::unsetenv("LOCPATH");
            ::setenv("LC_ALL", "C.UTF-8", 1);
        } else {
            ::setenv("LOCPATH", directory.c_str(), 1);
            ::setenv("LC_ALL", "latin1", 1);
        }
        EXPECT_EQ(vorn::kernel::locale_encoding(), utf8 ? "UTF-8" : "ISO-8859-1");
        EXPECT_EQ(page.to_locale("caf\xE9"), utf8 ? "caf\xC3\xA9" : "caf\xE9");
    }
    std::filesystem::remove_all(directory);
}

} // namespace
