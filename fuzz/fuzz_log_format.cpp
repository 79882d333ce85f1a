// The syslog client's formatter against the C library's over formats built from the input:
// text, and conversions with any flags, width, precision and size, of the kinds written
// here and a few that are not. Both must give the same length and the same bytes, in a
// buffer of any room, including when the format was remembered from an earlier message.
//
// Every argument travels in a 64-bit slot (a string's as its address), which is how the
// x86-64 calling convention passes integers and pointers alike; formats of floating
// point are left out, as those travel elsewhere.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "log_format.h"

namespace {

constexpr int kSlots = 12;

// Reads the input a byte at a time; zeros once it runs out.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }
    bool done() const { return m_at >= m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

const char* const kStrings[] = {"", "office", "a longer piece of text for the width", nullptr};

// Appends one conversion and fills the slot it reads (if any).
void conversion(Input& in, std::string& format, std::uint64_t* slots, int& used) {
    static const char kFlags[] = "-+ #0";
    static const char* const kSizes[] = {"", "", "hh", "h", "l", "ll", "z", "j", "t"};
    static const char kKinds[] = "diouxXcs%pdux";
    format += '%';
    if (used == kSlots) {
        format += '%'; // every slot taken: nothing more to read
        return;
    }
    for (std::uint8_t flags = in.next(); flags != 0; flags >>= 1) {
        if ((flags & 1U) != 0) {
            format += kFlags[(flags >> 1) % 5];
        }
    }
    std::uint8_t shape = in.next();
    if ((shape & 1U) != 0) {
        format += std::to_string(in.next() % 40);
    }
    if ((shape & 2U) != 0) {
        format += '.';
        format += std::to_string(in.next() % 40);
    }
    char kind = kKinds[in.next() % (sizeof kKinds - 1)];
    if (std::strchr("diouxX", kind) != nullptr) {
        format += kSizes[(shape >> 2) % 9]; // wide characters and strings are left out
    }
    format += kind;
    if (kind == '%') {
        return;
    }
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = value << 8 | in.next();
    }
    slots[used++] = kind == 's' ? reinterpret_cast<std::uintptr_t>(kStrings[value % 4]) : value;
}

int ours(char* out, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = vorn::support::format_message(out, size, format, args);
    va_end(args);
    return length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    std::string format;
    std::uint64_t s[kSlots] = {};
    int used = 0;
    while (!in.done() && format.size() < 300) {
        std::uint8_t what = in.next();
        if (what < 0xA0) {
            char text = static_cast<char>(what % 95 + ' ');
            format += text == '%' ? '!' : text; // conversions come only from below
        } else {
            conversion(in, format, s, used);
        }
    }
    // Twice: read, then remembered.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t room :
             {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{400}}) {
            char mine[400];
            char theirs[400];
            std::memset(mine, '#', sizeof mine);
            std::memset(theirs, '#', sizeof theirs);
            int a = ours(room == 0 ? nullptr : mine, room, format.c_str(), s[0], s[1], s[2], s[3],
                         s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11]);
            int b = std::snprintf(room == 0 ? nullptr : theirs, room, format.c_str(), s[0], s[1],
                                  s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11]);
            if (a != b || std::memcmp(mine, theirs, sizeof mine) != 0) {
                std::fprintf(
                    stderr, "format \"%s\" in %zu bytes:\nours   %d \"%.*s\"\ntheirs %d \"%.*s\"\n",
                    format.c_str(), room, a, static_cast<int>(room), mine, b,
                    static_cast<int>(room), theirs);
            }
            FUZZ_CHECK(a == b);
            FUZZ_CHECK(std::memcmp(mine, theirs, sizeof mine) == 0);
        }
    }
    return 0;
}
