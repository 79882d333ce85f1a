// What the terminal's bytes mean: keys, Alt+letter, and SGR mouse reports with motion.
#include <gtest/gtest.h>
#include <string>

#include "views/terminal_input.h"

namespace {

using vorn::views::decode_input;
using vorn::views::MouseButton;
using vorn::views::TermKey;

struct KeyCase {
    const char* bytes;
    TermKey key;
    char character;
    std::size_t used;
};

// Covers both the CSI form ("\033[") and the SS3 form ("\033O"), so F1 arrives either as "\033OP"
// or as "\033[11~". An unknown sequence such as "\033[15~", or a bare control byte such as "\x01",
// still has all its bytes consumed and yields none, so it cannot stall the input.
TEST(TerminalInput, KeysAndCharacters) {
    const KeyCase cases[] = {
        {"a", TermKey::character, 'a', 1},    {" ", TermKey::character, ' ', 1},
        {"\r", TermKey::enter, 0, 1},         {"\t", TermKey::tab, 0, 1},
        {"\033[Z", TermKey::shift_tab, 0, 3}, {"\x7f", TermKey::backspace, 0, 1},
        {"\033[3~", TermKey::del, 0, 4},      {"\033[A", TermKey::up, 0, 3},
        {"\033OB", TermKey::down, 0, 3},      {"\033[D", TermKey::left, 0, 3},
        {"\033[C", TermKey::right, 0, 3},     {"\033OP", TermKey::f1, 0, 3},
        {"\033[11~", TermKey::f1, 0, 5},      {"\033[1~", TermKey::home, 0, 4},
        {"\033[F", TermKey::end, 0, 3},       {"\033p", TermKey::alt_letter, 'p', 2},
        {"\033[15~", TermKey::none, 0, 5},    {"\x01", TermKey::none, 0, 1},
    };
    for (const KeyCase& c : cases) {
        // With false, more bytes may still follow, so every case here must be complete in itself
        // to be decoded.
        const auto decoded = decode_input(c.bytes, false);
        // The + 1 skips the leading escape byte so the failure message prints readably; a one-byte
        // case prints as empty.
        EXPECT_EQ(decoded.event.key, c.key) << c.bytes + 1;
        EXPECT_EQ(decoded.event.character, c.character) << c.bytes + 1;
        EXPECT_EQ(decoded.used, c.used) << c.bytes + 1;
    }
}

// Beyond ASCII the terminal sends UTF-8: one character is one event, however many bytes
// it takes; bytes that are no UTF-8 are dropped one by one.
TEST(TerminalInput, Utf8CharactersAreOneEventEach) {
    // Here length is the number of leading bytes that form the expected character, and 0 means no
    // character is expected.
    const struct {
        const char* bytes;
        std::size_t length; // of the character; 0: none
        std::size_t used;
    } cases[] = {
        {"\xc3\xa9x", 2, 2},        // e with acute
        {"\xe8\xa1\xa8", 3, 3},     // U+8868
        {"\xf0\x9f\x98\x80", 4, 4}, // an emoji
        {"\xe9x", 0, 1},            // Latin-1, no UTF-8
        {"\xc3x", 0, 1},            // cut short by another character
        {"\xc0\xaf", 0, 1},         // an overlong form
    };
    for (const auto& c : cases) {
        const auto decoded = decode_input(c.bytes, false);
        EXPECT_EQ(decoded.used, c.used) << c.bytes;
        EXPECT_EQ(decoded.event.key, c.length != 0 ? TermKey::character : TermKey::none);
        // The event carries the raw bytes of its character. For a rejected byte, length 0 makes
        // both sides empty strings.
        EXPECT_EQ(std::string(decoded.event.utf8, decoded.event.utf8Length),
                  std::string(c.bytes, c.length));
    }
    // A character's first bytes wait for the rest, unless nothing more comes.
    EXPECT_EQ(decode_input("\xe8\xa1", false).used, 0U);
    // With true, an incomplete prefix is consumed whole as a single none event (2 bytes here),
    // unlike invalid bytes, which are dropped one at a time.
    EXPECT_EQ(decode_input("\xe8\xa1", true).event.key, TermKey::none);
    EXPECT_EQ(decode_input("\xe8\xa1", true).used, 2U);
}

TEST(TerminalInput, AnUnfinishedSequenceWaitsUnlessNothingMoreComes) {
    // Each start is a prefix of a valid sequence. Once nothing more comes, only the escape byte is
    // taken, as a lone Escape key, and the remaining bytes are left for later calls.
    for (const char* start : {"\033", "\033[", "\033[<0;12", "\033[1"}) {
        EXPECT_EQ(decode_input(start, false).used, 0U) << start + 1;
        const auto alone = decode_input(start, true);
        EXPECT_EQ(alone.event.key, TermKey::escape) << start + 1;
        EXPECT_EQ(alone.used, 1U) << start + 1;
    }
    // Only the first event is taken; the rest waits for the next call.
    EXPECT_EQ(decode_input("\033[Ax", false).used, 3U);
}

struct MouseCase {
    const char* bytes;
    MouseButton button;
    bool pressed;
    bool motion;
    // Zero-based, while SGR reports are one-based: "\033[<0;10;5M" gives column 9 and row 4.
    int column;
    int row;
};

// A final M means a press and m a release. Adding 32 marks motion, so 35 is motion with no button
// held and 32 is motion with the left button held. 64 and 65 are the wheel.
TEST(TerminalInput, SgrMouseReports) {
    const MouseCase cases[] = {
        {"\033[<0;10;5M", MouseButton::left, true, false, 9, 4},
        {"\033[<0;10;5m", MouseButton::left, false, false, 9, 4},
        {"\033[<2;1;1M", MouseButton::right, true, false, 0, 0},
        {"\033[<35;120;40M", MouseButton::none, false, true, 119, 39},
        {"\033[<32;3;4M", MouseButton::left, false, true, 2, 3},
        {"\033[<64;7;8M", MouseButton::wheel_up, true, false, 6, 7},
        {"\033[<65;7;8M", MouseButton::wheel_down, true, false, 6, 7},
    };
    for (const MouseCase& c : cases) {
        const auto decoded = decode_input(c.bytes, false);
        // An ASSERT, so a non-mouse result stops before the field checks run.
        ASSERT_EQ(decoded.event.key, TermKey::mouse) << c.bytes + 1;
        EXPECT_EQ(decoded.used, std::string(c.bytes).size());
        EXPECT_EQ(decoded.event.button, c.button) << c.bytes + 1;
        EXPECT_EQ(decoded.event.pressed, c.pressed) << c.bytes + 1;
        EXPECT_EQ(decoded.event.motion, c.motion) << c.bytes + 1;
        EXPECT_EQ(decoded.event.column, c.column) << c.bytes + 1;
        EXPECT_EQ(decoded.event.row, c.row) << c.bytes + 1;
    }
}

// Covers a zero coordinate, a missing field, an extra field, a colon separator and an oversized
// coordinate. Each report is still consumed to its end but yields none.
TEST(TerminalInput, MalformedMouseReportsAreDropped) {
    for (const char* bytes :
         {"\033[<0;0;5M", "\033[<0;5M", "\033[<0;1;2;3M", "\033[<0:1;1M", "\033[<0;99999999;1M"}) {
        const auto decoded = decode_input(bytes, false);
        EXPECT_EQ(decoded.event.key, TermKey::none) << bytes + 1;
        EXPECT_EQ(decoded.used, std::string(bytes).size()) << bytes + 1;
    }
}

} // namespace
