// The syslog client's formatter against the C library's: every format gives the same bytes
// and the same length, whatever room the buffer has, and a format remembered from an
// earlier message never stands in for another.
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "log_format.h"

namespace {

struct Result {
    int length;
    std::string text; // what the buffer holds, up to the length or the buffer's end
};

Result ours(std::size_t size, const char* format, ...) {
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    va_list args;
    va_start(args, format);
    int length = vorn::support::format_message(size == 0 ? nullptr : buffer, size, format, args);
    va_end(args);
    return {length, std::string(buffer, std::min<std::size_t>(size, sizeof buffer))};
}

Result theirs(std::size_t size, const char* format, ...) {
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(size == 0 ? nullptr : buffer, size, format, args);
    va_end(args);
    return {length, std::string(buffer, std::min<std::size_t>(size, sizeof buffer))};
}

// The format with these arguments, in a buffer of each size: no room, one byte, a few,
// and plenty.
template <typename... Args> void expect_as_the_c_library(const char* format, Args... args) {
    for (std::size_t size : {0, 1, 6, 200}) {
        SCOPED_TRACE(std::string(format) + " in " + std::to_string(size) + " bytes");
        Result mine = ours(size, format, args...);
        Result reference = theirs(size, format, args...);
        EXPECT_EQ(mine.length, reference.length);
        EXPECT_EQ(mine.text, reference.text);
    }
}

TEST(LogFormat, IntegersAsTheCLibraryWritesThem) {
    expect_as_the_c_library("tunnel %s: peer %d.%d.%d.%d up, key %08x", "office", 10, 1, 200, 7,
                            0xC0FFEEU);
    for (int value : {0, 1, -1, 42, -42, INT_MAX, INT_MIN}) {
        expect_as_the_c_library("[%d|%i|%5d|%-5d|%05d|%+d|% d|%.3d|%.0d|%8.3d|%-08d|%+05d]", value,
                                value, value, value, value, value, value, value, value, value,
                                value, value);
    }
    for (unsigned value : {0U, 7U, 8U, 255U, 4096U, UINT_MAX}) {
        expect_as_the_c_library("[%u|%x|%X|%o|%#x|%#X|%#o|%#.0o|%#.3o|%08x|%#08x|%-#8x|%+u|% u]",
                                value, value, value, value, value, value, value, value, value,
                                value, value, value, value, value);
    }
    expect_as_the_c_library("[%#.0x|%.0u|%#o]", 0U, 0U, 0U);
}

TEST(LogFormat, EveryIntegerSize) {
    expect_as_the_c_library("%hhd %hhu %hd %hu", 300, 300, 70000, 70000);
    expect_as_the_c_library("%ld %lu %lx", LONG_MIN, ULONG_MAX, ULONG_MAX);
    expect_as_the_c_library("%lld %llu %llo", LLONG_MIN, ULLONG_MAX, ULLONG_MAX);
    expect_as_the_c_library("%zu %zd %zx", SIZE_MAX, static_cast<std::ptrdiff_t>(-3), SIZE_MAX);
    expect_as_the_c_library("%jd %ju %td %tx", INTMAX_MIN, UINTMAX_MAX,
                            static_cast<std::ptrdiff_t>(-5), static_cast<std::ptrdiff_t>(-5));
}

TEST(LogFormat, CharactersAndStrings) {
    expect_as_the_c_library("[%s|%8s|%-8s|%.2s|%8.2s|%s]", "abc", "abc", "abc", "abc", "abc", "");
    const char* none = nullptr;
    expect_as_the_c_library("[%s|%.5s|%.6s|%8s|%-7.6s]", none, none, none, none, none);
    expect_as_the_c_library("[%c|%3c|%-3c|%c]", 'x', 'y', 'z', 0);
    expect_as_the_c_library("100%% of %s%%", "it");
    expect_as_the_c_library("IP ADDR TO NAME CACHE DISABLED DUE TO MEMORY ALLOC FAILURE\n");
    expect_as_the_c_library("");
}

// What is not written here is the C library's own, and comes out as it writes it.
TEST(LogFormat, OtherFormatsAreTheCLibrarys) {
    expect_as_the_c_library("%f %e %g", 1.5, -2.25e10, 0.0001);
    int somewhere = 0;
    expect_as_the_c_library("%p|%p", static_cast<void*>(&somewhere), static_cast<void*>(nullptr));
    expect_as_the_c_library("%*d|%-*d|%.*d", 6, 7, 6, 7, 3, 7);
    expect_as_the_c_library("%2$s %1$s", "world", "hello");
    expect_as_the_c_library("%5%|%05s|%+s|%#c|%.2c|%lc", "s", "t", 'u', 'v', L'w');
    expect_as_the_c_library("%'d", 1234567);
    expect_as_the_c_library("%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                            12, 13, 14, 15, 16, 17);
    expect_as_the_c_library("%.5000d", 1);
}

// Formats are remembered by their text: the same buffer holding another format, or more
// formats than are remembered taking turns, each still formats as it says.
TEST(LogFormat, ARememberedFormatNeverStandsInForAnother) {
    char format[32];
    std::strcpy(format, "[%d]");
    EXPECT_STREQ(ours(200, format, 5).text.c_str(), "[5]");
    std::strcpy(format, "[%s]");
    EXPECT_STREQ(ours(200, format, "five").text.c_str(), "[five]");
    std::strcpy(format, "[%x]");
    EXPECT_STREQ(ours(200, format, 255).text.c_str(), "[ff]");
    for (int round = 0; round < 3; ++round) {
        for (const char* turn : {"a%d", "b%d", "c%d", "d%d", "e%d", "f%d"}) {
            SCOPED_TRACE(turn);
            expect_as_the_c_library(turn, round);
        }
    }
}

} // namespace
