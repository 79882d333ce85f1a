// wsprintfA's formats and lstrcmpA's case-sensitive comparison.
#include <gtest/gtest.h>
#include <string>
#include <windows.h>

#include "scratch_root.h"

namespace {

// Checks that wsprintfA's conversions, widths and precisions come out as expected, that its output
// is capped at 1024 bytes including the terminator, and that lstrcmpA tells case apart and orders
// by bytes.
TEST(Strings, WsprintfFormats) {
    vorn::test::ScratchRoot root;
    char out[1024];
    // The return excludes the terminator: 8 + 1 + 8 + 2 = 19 characters.
    EXPECT_EQ(wsprintfA(out, "%hs=%hs\r\n", "C:\\A.DLL", "C:\\A.BFP"), 19);
    EXPECT_STREQ(out, "C:\\A.DLL=C:\\A.BFP\r\n");
    // %5s pads "ab" to five columns, %-4d pads 7 on the right, %.2s cuts "xyz" to "xy", and %u
    // prints 4000000000 as unsigned.
    wsprintfA(out, "%d|%u|%x|%X|%c|%%|%5s|%-4d|%04x|%.2s|%ld|%lu", -12, 4000000000U, 255U, 255U,
              'q', "ab", 7, 0xbeefU, "xyz", -3L, 5UL);
    EXPECT_STREQ(out, "-12|4000000000|ff|FF|q|%|   ab|7   |beef|xy|-3|5");
}

TEST(Strings, WsprintfNeverWritesBeyond1024) {
    vorn::test::ScratchRoot root;
    std::string longText(2000, 'x');
    char out[1100];
    // These sentinels show where writing stops. A 2000-character argument yields 1023 characters,
    // the terminator at index 1023, and index 1024 untouched.
    out[1023] = '#';
    out[1024] = '#';
    EXPECT_EQ(wsprintfA(out, "%s", longText.c_str()), 1023);
    EXPECT_EQ(out[1023], '\0');
    EXPECT_EQ(out[1024], '#');
}

TEST(Strings, LstrcmpIsCaseSensitive) {
    vorn::test::ScratchRoot root;
    EXPECT_EQ(lstrcmpA("ZELQ.VXD", "ZELQ.VXD"), 0);
    // The same letters in another case compare unequal.
    EXPECT_NE(lstrcmpA("Zelq.Vxd", "ZELQ.VXD"), 0);
    EXPECT_LT(lstrcmpA("A", "B"), 0);
    EXPECT_GT(lstrcmpA("AB", "A"), 0);
}

} // namespace
