// The uninstaller directory from the command line, and the character scans under it.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "operations.h"

#include "scratch_root.h"

namespace {

// Each case calls this first, so one case's code page never carries over to the next. Only true
// puts the scans on code page 932, where the byte 0x95 begins a two-byte character.
void use_code_page(bool doubleByte) {
    if (doubleByte) {
        ::setenv("VORN_CODEPAGE", "932", 1);
    } else {
        ::unsetenv("VORN_CODEPAGE");
    }
}

// One row of the table. A null directory means the expected text is worked out from justFits in
// the loop instead.
struct DirCase {
    const char* what;
    bool doubleByte;
    std::string commandLine;
    const char* directory;
    int result;
};

TEST(GetUninstDir, Cases) {
    vorn::test::ScratchRoot root;
    // 16 characters before the A's, 250 A's and 13 after make 279. That is over the limit, so the
    // result is 0 and the directory is empty.
    const std::string tooLong = "UNINST.EXE -cC:\\" + std::string(250, 'A') + "\\PURGEX32.DLL";
    // 16 + 237 + 6 = 259, the longest command line that is still taken.
    const std::string justFits = "UNINST.EXE -cC:\\" + std::string(237, 'A') + "\\P.DLL";
    ASSERT_EQ(justFits.size(), 259U);
    // The search finds the first "-c" anywhere, even inside an earlier path, and keeps what
    // follows up to the last backslash. An upper-case -C is not found and gives 0. A found -c with
    // no backslash after it gives 1 and an empty directory.
    const DirCase cases[] = {
        {"quoted", false, "UNINST.EXE -c\"C:\\PROD\\PURGEX32.DLL\"", "C:\\PROD\\", 1},
        {"unquoted", false, "UNINST.EXE -cC:\\PROD\\PURGEX32.DLL", "C:\\PROD\\", 1},
        {"trailing option", false, "UNINST.EXE -c\"C:\\PROD\\PURGEX32.DLL\" -y", "C:\\PROD\\", 1},
        {"-c inside an earlier argument", false, "C:\\my-cache\\UNINST.EXE -c\"C:\\PROD\\X.DLL\"",
         "ache\\UNINST.EXE -c\"C:\\PROD\\", 1},
        {"no -c", false, "UNINST.EXE -C\"C:\\PROD\\X.DLL\"", "", 0},
        {"no backslash", false, "UNINST.EXE -cPURGEX32.DLL", "", 1},
        {"nothing after -c", false, "UNINST.EXE -c", "", 1},
        {"a lone quote after -c", false, "UNINST.EXE -c\"", "", 1},
        {"trail byte 0x5C, code page 932", true,
         "UNINST.EXE -c\"C:\\PROD\\DIR\\\x95\x5CPURGEX32.DLL\"", "C:\\PROD\\DIR\\", 1},
        {"the same bytes, single-byte code page", false,
         "UNINST.EXE -c\"C:\\PROD\\DIR\\\x95\x5CPURGEX32.DLL\"", "C:\\PROD\\DIR\\\x95\x5C", 1},
        {"double-byte directory name", true, "UNINST.EXE -cC:\\\x95\x5C\\PURGEX32.DLL",
         "C:\\\x95\x5C\\", 1},
        {"command line over 259 characters", false, tooLong, "", 0},
        {"command line of 259 characters", false, justFits, nullptr /* checked below */, 1},
    };
    for (const DirCase& c : cases) {
        use_code_page(c.doubleByte);
        char directory[MAX_PATH];
        // Filled with 'x' so that an empty expected directory only matches when the function
        // writes the terminator itself.
        std::memset(directory, 'x', sizeof directory);
        EXPECT_EQ(GetUninstDir(c.commandLine.c_str(), directory), c.result) << c.what;
        std::string expected =
            c.directory != nullptr ? c.directory : justFits.substr(13, justFits.size() - 13 - 5);
        EXPECT_EQ(directory, expected) << c.what;
    }
}

// In code page 932 the 0x5C after 0x95 is the second half of one character, not a backslash. A
// lone 0x95 at the end is not matched either, and an empty string gives 0.
TEST(LastCharIs, Cases) {
    vorn::test::ScratchRoot root;
    struct Case {
        bool doubleByte;
        const char* text;
        char c;
        int result;
    } cases[] = {
        {false, "", '"', 0},          {false, "a\"", '"', 1},      {false, "\"a", '"', 0},
        {false, "\x95\x5C", '\\', 1}, {true, "\x95\x5C", '\\', 0}, {true, "\x95\x5C\\", '\\', 1},
        {true, "A\x95", '\x95', 0},
    };
    for (const Case& c : cases) {
        use_code_page(c.doubleByte);
        EXPECT_EQ(LastCharIs(c.text, c.c), c.result) << c.text;
    }
}

// The directory gets everything up to and including the last separator, and the remainder gets the
// rest. A 0x5C that ends a two-byte character is not a separator.
TEST(SplitAtLastChar, Cases) {
    vorn::test::ScratchRoot root;
    struct Case {
        bool doubleByte;
        const char* path;
        const char* directory;
        const char* remainder;
    } cases[] = {
        {false, "C:\\PROD\\X.DLL", "C:\\PROD\\", "X.DLL"},
        {false, "C:\\DIR\\", "C:\\DIR\\", ""},
        {false, "ABC", "", "ABC"},
        {false, "", "", ""},
        {false, "\\", "\\", ""},       // a lone separator is compared
        {false, "\\ABC", "", "\\ABC"}, // the first character of a longer path is not
        {true, "C:\\\x95\x5C", "C:\\", "\x95\x5C"},
        {true, "\x95\x5C", "", "\x95\x5C"},
    };
    for (const Case& c : cases) {
        use_code_page(c.doubleByte);
        char directory[MAX_PATH];
        char remainder[MAX_PATH];
        SplitAtLastChar(c.path, directory, remainder, '\\');
        EXPECT_STREQ(directory, c.directory) << c.path;
        EXPECT_STREQ(remainder, c.remainder) << c.path;
    }
}

} // namespace
