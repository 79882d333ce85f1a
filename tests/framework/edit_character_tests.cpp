// An edit types, pastes, erases and moves its caret by whole characters of the code page:
// a double-byte character is never split, and one that does not fit goes in not at all.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "script_run.h"
#include "test_dialogs.h"

namespace {

// The process code page for one case, put back afterwards.
class CodePageSetting {
public:
    explicit CodePageSetting(unsigned number) {
        setenv("VORN_CODEPAGE", std::to_string(number).c_str(), 1);
    }
    ~CodePageSetting() { unsetenv("VORN_CODEPAGE"); }
    CodePageSetting(const CodePageSetting&) = delete;
    CodePageSetting& operator=(const CodePageSetting&) = delete;
};

std::string bytes(const CString& text) {
    return {static_cast<const char*>(text), static_cast<std::size_t>(text.GetLength())};
}

std::string hex(const std::string& text) {
    std::string out;
    for (unsigned char byte : text) {
        static const char digits[] = "0123456789ABCDEF";
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
        out += ' ';
    }
    return out;
}

} // namespace

// Each case runs under a directory of its own, so its script gets a view of its own.
class EditCharacters : public ScriptRun {
protected:
    vorn::test::DialogScript next_case(const std::string& text) {
        const std::string directory = root() + "/case" + std::to_string(m_cases++);
        std::filesystem::create_directories(directory);
        vorn::test::DialogScript run(directory);
        run.set(text);
        return run;
    }

private:
    int m_cases = 0;
};

// In code page 932, \x95\x5c is a character whose trail byte is a backslash and \x83\x41
// one whose trail byte is the letter A; in 1252 the same bytes are two characters each.
// Field 1002 takes 30000 bytes, field 1001 five.
TEST_F(EditCharacters, EveryOperationTakesWholeCharacters) {
    const struct {
        unsigned codePage;
        const char* steps;
        std::string expected;
    } cases[] = {
        {932, "type 1002 \"a\\x95\\x5cb\"",
         "a\x95\x5C"
         "b"},
        {932, "type 1002 \"a\\x95\\x5cb\"\nkey Left\nkey Backspace", "ab"},
        {932, "type 1002 \"a\\x95\\x5cb\"\nkey Home\nkey Right\nkey Delete", "ab"},
        {932, "type 1002 \"a\\x83\\x41b\"\nkey Left\nkey Backspace", "ab"},
        {932, "type 1002 \"a\\x83\\x41b\"\nkey Home\nkey Right\nkey Delete", "ab"},
        {932, "type 1002 \"\\x83\\x41\"\nkey Backspace", ""},
        {932, "type 1002 \"a\\x83\\x41b\"\nkey Left\nkey Left\ntype 1002 \"x\"",
         "ax\x83\x41"
         "b"},
        {932, "type 1002 \"a\\x95\\x5cb\"\nkey Home\nkey Right\nkey Right\ntype 1002 \"x\"",
         "a\x95\x5C"
         "xb"},
        {932, "paste 1002 \"\\x95\\x5c\\x83\\x41\"\nkey Left\nkey Left\nkey Delete", "\x83\x41"},
        // At the limit a double-byte character is refused whole; a single byte still fits.
        {932, "type 1001 \"abc\\x95\\x5c\"", "abc\x95\x5C"},
        {932, "type 1001 \"abcd\\x95\\x5c\"", "abcd"},
        {932, "type 1001 \"abcd\\x83\\x41e\"", "abcde"},
        {932, "paste 1001 \"ab\\x83\\x41\\x95\\x5c\"", "ab\x83\x41"},
        {932, "paste 1001 \"abcd\\x83\\x41\"", "abcd"},
        // In 1252 every byte is a character.
        {1252, "type 1002 \"a\\xe9b\"\nkey Left\nkey Backspace", "ab"},
        {1252, "type 1002 \"a\\x83\\x41b\"\nkey Left\nkey Backspace",
         "a\x83"
         "b"},
        {1252, "type 1002 \"a\\x95\\x5cb\"\nkey Home\nkey Right\nkey Delete",
         "a\x5C"
         "b"},
        {1252, "type 1001 \"abcd\\x95\\x5c\"", "abcd\x95"},
        {1252, "paste 1001 \"abcd\\xe9f\"", "abcd\xE9"},
    };
    for (const auto& entry : cases) {
        const CodePageSetting codePage(entry.codePage);
        const auto run = next_case(std::string(entry.steps) + "\nkey Enter\n");
        CExchangeDialog dialog;
        ASSERT_EQ(dialog.DoModal(), IDOK) << entry.steps << "\n" << run.text();
        const std::string field = std::string(entry.steps).find(" 1001 ") != std::string::npos
                                      ? bytes(dialog.m_short)
                                      : bytes(dialog.m_long);
        EXPECT_EQ(hex(field), hex(entry.expected)) << entry.codePage << ": " << entry.steps;
    }
}

// A lead byte at the end of typed or pasted text is half a character: nothing goes in.
TEST_F(EditCharacters, HalfACharacterIsRefusedWithAReason) {
    for (const char* verb : {"type", "paste"}) {
        const CodePageSetting codePage(932);
        const auto run = next_case("type 1002 \"x\"\n" + std::string(verb) + " 1002 \"ab\\x83\"\n");
        CExchangeDialog dialog;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_NE(run.find("error line 2: the text ends inside a double-byte character of "
                           "code page 932"),
                  -1)
            << run.text();
        EXPECT_EQ(dialog.m_longChanges, 1) << verb;
    }
}

// Letters fold by whole characters: a trail byte that looks like a letter never changes,
// and double-byte letters (full-width Latin in 932) stay as typed.
TEST_F(EditCharacters, CaseStylesFoldOnlySingleByteLetters) {
    const struct {
        unsigned codePage;
        const char* steps;
        std::string upper;
        std::string lower;
    } cases[] = {
        {1252, "type 1016 \"a\\xe9z\"\ntype 1017 \"A\\xc9Z\"", "A\xC9Z", "a\xE9z"},
        {1252, "paste 1016 \"a\\xe9z\"\npaste 1017 \"A\\xc9Z\"", "A\xC9Z", "a\xE9z"},
        {932, "type 1016 \"a\\x83\\x61z\"\ntype 1017 \"A\\x83\\x41Z\"", "A\x83\x61Z", "a\x83\x41z"},
        {932, "paste 1016 \"a\\x83\\x61z\"\npaste 1017 \"A\\x83\\x41Z\"", "A\x83\x61Z",
         "a\x83\x41z"},
        // Full-width small a and capital A, and a half-width katakana.
        {932, "type 1016 \"\\x82\\x81\\xb1\"\ntype 1017 \"\\x82\\x60\\xb1\"", "\x82\x81\xB1",
         "\x82\x60\xB1"},
    };
    for (const auto& entry : cases) {
        const CodePageSetting codePage(entry.codePage);
        const auto run = next_case(std::string(entry.steps) + "\nkey Enter\n");
        CCaseDialog dialog;
        ASSERT_EQ(dialog.DoModal(), IDOK) << entry.steps << "\n" << run.text();
        EXPECT_EQ(hex(bytes(dialog.m_upper)), hex(entry.upper)) << entry.steps;
        EXPECT_EQ(hex(bytes(dialog.m_lower)), hex(entry.lower)) << entry.steps;
    }
}
