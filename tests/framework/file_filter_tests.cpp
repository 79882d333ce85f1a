// The file dialog's pattern rule: which names a file type lets through.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "user/file_filter_match.h"

namespace {

struct Case {
    const char* pattern;
    const char* name;
    bool passes;
};

void expect_cases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(std::string(c->pattern) + " / " + c->name);
        EXPECT_EQ(vorn::user::file_matches_filter(c->pattern, c->name), c->passes);
    }
}

TEST(FileFilter, PatternsListsAndLetterCase) {
    ::setenv("VORN_CODEPAGE", "1252", 1);
    const Case cases[] = {
        {"*.crt;*.pem", "gw.crt", true},
        {"*.crt;*.pem", "GW.PEM", true},
        {"*.crt;*.pem", "gw.key", false},
        {"*.crt;*.pem", "gw.crt.bak", false},
        {"*.crt; *.pem", "ca.pem", true}, // blanks around a pattern
        {"*.key", "dh.KEY", true},
        {"*.key", "key", false},
        {"dh.key", "DH.key", true},
        {"d?.key", "dh.key", true},
        {"d?.key", "d.key", false},
        {"*.*", "README", true}, // every file, with or without a dot
        {"*.*", "a.b", true},
        {"*", "anything.at.all", true},
        {"", "dh.key", false},
        {";", "dh.key", false},
        {"*a*b", "xaxxbyb", true}, // a star takes more after a false start
        {"*a*b", "xaxxbyc", false},
        {"\xC9*.txt", "\xE9t\xE9.TXT", true}, // a letter of the code page, either case
        {"[ab].key", "a.key", false},         // brackets are plain characters
        {"[ab].key", "[ab].key", true},
    };
    expect_cases(std::begin(cases), std::end(cases));
}

TEST(FileFilter, ADoubleByteCharacterIsOneCharacterAndItsTrailByteNoLetter) {
    ::setenv("VORN_CODEPAGE", "932", 1);
    // 0x95 0x5C is one character; 0x83 0x61 too, whose trail byte is 'a' in ASCII.
    const Case cases[] = {
        {"?.txt", "\x95\x5C.txt", true},         {"??.txt", "\x95\x5C.txt", false},
        {"*\x5C*", "\x95\x5C.txt", false}, // the trail byte is no backslash of its own
        {"\x83\x41.txt", "\x83\x61.txt", false}, {"*.TXT", "\x83\x61.txt", true},
    };
    expect_cases(std::begin(cases), std::end(cases));
    ::unsetenv("VORN_CODEPAGE");
}

} // namespace
