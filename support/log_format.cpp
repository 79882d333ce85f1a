// Integers, characters and strings written as the C library writes them, in one pass with
// nothing allocated; every other format is the C library's own.
#include "log_format.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace vorn::support {
namespace {

// Widths and precisions beyond this are left to the C library (its answer may be an error).
constexpr int kLargestField = 4096;
// Formats with more conversions than this are the C library's too.
constexpr int kMostConversions = 16;
// How many formats a thread remembers, and the longest it remembers.
constexpr int kRememberedFormats = 4;
constexpr std::size_t kRememberedLength = 256;

enum class Size { Int, Char, Short, Long, LongLong, SizeT, IntMax, PtrDiff };

// One conversion as read; its fields are set by read_conversion.
struct Conversion {
    bool left;
    bool plus;
    bool space;
    bool alternate;
    bool zero;
    int width;
    int precision; // -1: none given
    Size size;
    char kind;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

const char* read_flags(const char* p, Conversion& c) {
    for (;; ++p) {
        switch (*p) {
        case '-':
            c.left = true;
            break;
        case '+':
            c.plus = true;
            break;
        case ' ':
            c.space = true;
            break;
        case '#':
            c.alternate = true;
            break;
        case '0':
            c.zero = true;
            break;
        default:
            return p;
        }
    }
}

// A run of digits as a field's size; null past kLargestField.
const char* read_number(const char* p, int& value) {
    value = 0;
    while (is_digit(*p)) {
        value = value * 10 + (*p++ - '0');
        if (value > kLargestField) {
            return nullptr;
        }
    }
    return p;
}

const char* read_size(const char* p, Size& size) {
    switch (*p) {
    case 'h':
        size = p[1] == 'h' ? Size::Char : Size::Short;
        return p + (p[1] == 'h' ? 2 : 1);
    case 'l':
        size = p[1] == 'l' ? Size::LongLong : Size::Long;
        return p + (p[1] == 'l' ? 2 : 1);
    case 'z':
        size = Size::SizeT;
        return p + 1;
    case 'j':
        size = Size::IntMax;
        return p + 1;
    case 't':
        size = Size::PtrDiff;
        return p + 1;
    default:
        return p;
    }
}

// Reads the conversion after a '%'; gives what follows it, or null when it is not one
// written here. A width or precision taken from the arguments ('*') is left to the C
// library too, as are flags the standard gives no meaning for characters and strings.
const char* read_conversion(const char* p, Conversion& c) {
    c = Conversion{false, false, false, false, false, 0, -1, Size::Int, 0};
    p = read_flags(p, c);
    p = read_number(p, c.width);
    if (p != nullptr && *p == '.') {
        p = read_number(p + 1, c.precision);
    }
    if (p == nullptr) {
        return nullptr;
    }
    p = read_size(p, c.size);
    c.kind = *p;
    switch (c.kind) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        return p + 1;
    case 'c':
    case 's':
        if (c.size != Size::Int || c.plus || c.space || c.alternate || c.zero ||
            (c.kind == 'c' && c.precision >= 0)) {
            return nullptr;
        }
        return p + 1;
    case '%':
        return p[-1] == '%' ? p + 1 : nullptr; // only a bare "%%"
    default:
        return nullptr;
    }
}

// What fits of the text in out, and the length of the whole.
class Writer {
public:
    Writer(char* out, std::size_t size) : m_out(out), m_size(size) {}

    void put(const char* text, std::size_t count) {
        if (m_length < m_size) {
            std::memcpy(m_out + m_length, text, std::min(count, m_size - m_length));
        }
        m_length += count;
    }
    void put(char c) {
        if (m_length < m_size) {
            m_out[m_length] = c;
        }
        ++m_length;
    }
    void repeat(char c, int count) {
        for (int i = 0; i < count; ++i) {
            put(c);
        }
    }
    int finish() {
        if (m_size > 0) {
            m_out[std::min(m_length, m_size - 1)] = '\0';
        }
        return m_length > INT_MAX ? -1 : static_cast<int>(m_length);
    }

private:
    char* m_out;
    std::size_t m_size;
    std::size_t m_length = 0;
};

std::intmax_t signed_argument(Size size, va_list& args) {
    switch (size) {
    case Size::Char:
        return static_cast<signed char>(va_arg(args, int));
    case Size::Short:
        return static_cast<short>(va_arg(args, int));
    case Size::Long:
        return va_arg(args, long);
    case Size::LongLong:
        return va_arg(args, long long);
    // NOLINTNEXTLINE(bugprone-branch-clone): these types are one on some systems, not others
    case Size::SizeT:
        return va_arg(args, std::make_signed_t<std::size_t>);
    case Size::IntMax:
        return va_arg(args, std::intmax_t);
    case Size::PtrDiff:
        return va_arg(args, std::ptrdiff_t);
    case Size::Int:
        break;
    }
    return va_arg(args, int);
}

std::uintmax_t unsigned_argument(Size size, va_list& args) {
    switch (size) {
    case Size::Char:
        return static_cast<unsigned char>(va_arg(args, unsigned));
    case Size::Short:
        return static_cast<unsigned short>(va_arg(args, unsigned));
    case Size::Long:
        return va_arg(args, unsigned long);
    case Size::LongLong:
        return va_arg(args, unsigned long long);
    // NOLINTNEXTLINE(bugprone-branch-clone): these types are one on some systems, not others
    case Size::SizeT:
        return va_arg(args, std::size_t);
    case Size::IntMax:
        return va_arg(args, std::uintmax_t);
    case Size::PtrDiff:
        return va_arg(args, std::make_unsigned_t<std::ptrdiff_t>);
    case Size::Int:
        break;
    }
    return va_arg(args, unsigned);
}

// The digits of magnitude in the conversion's base, least significant first; gives how many
// (none for zero). Each base by its own constant, so that no digit costs a division.
int put_digits(char* digits, std::uintmax_t magnitude, char kind) {
    int count = 0;
    if (kind == 'o') {
        for (; magnitude != 0; magnitude >>= 3) {
            digits[count++] = static_cast<char>('0' + (magnitude & 7));
        }
    } else if (kind == 'x' || kind == 'X') {
        const char* symbols = kind == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        for (; magnitude != 0; magnitude >>= 4) {
            digits[count++] = symbols[magnitude & 15];
        }
    } else if (magnitude <= UINT32_MAX) {
        for (auto small = static_cast<std::uint32_t>(magnitude); small != 0; small /= 10) {
            digits[count++] = static_cast<char>('0' + small % 10);
        }
    } else {
        for (; magnitude != 0; magnitude /= 10) {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
        }
    }
    return count;
}

// An integer conversion: sign or base prefix, zeros up to the precision (or, with the 0
// flag and no precision, up to the width), the digits, and blanks up to the width.
void put_integer(Writer& out, const Conversion& c, va_list& args) {
    std::uintmax_t magnitude = 0;
    char prefix[2];
    int prefixLength = 0;
    if (c.kind == 'd' || c.kind == 'i') {
        std::intmax_t value = signed_argument(c.size, args);
        magnitude =
            value < 0 ? 0 - static_cast<std::uintmax_t>(value) : static_cast<std::uintmax_t>(value);
        if (value < 0 || c.plus || c.space) {
            prefix[prefixLength++] = value < 0 ? '-' : c.plus ? '+' : ' ';
        }
    } else {
        magnitude = unsigned_argument(c.size, args);
    }
    if (c.alternate && (c.kind == 'x' || c.kind == 'X') && magnitude != 0) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = c.kind;
    }
    char digits[sizeof(std::uintmax_t) * 3]; // least significant first
    const int count = put_digits(digits, magnitude, c.kind);
    int zeros = std::max((c.precision < 0 ? 1 : c.precision) - count, 0);
    if (c.alternate && c.kind == 'o' && zeros == 0) {
        zeros = 1; // the octal prefix
    }
    int length = prefixLength + zeros + count;
    if (c.zero && !c.left && c.precision < 0 && c.width > length) {
        zeros += c.width - length;
        length = c.width;
    }
    if (!c.left) {
        out.repeat(' ', c.width - length);
    }
    out.put(prefix, static_cast<std::size_t>(prefixLength));
    out.repeat('0', zeros);
    for (int i = count; i > 0; --i) {
        out.put(digits[i - 1]);
    }
    if (c.left) {
        out.repeat(' ', c.width - length);
    }
}

void put_text(Writer& out, const Conversion& c, const char* text, std::size_t length) {
    const int pad = c.width - static_cast<int>(std::min<std::size_t>(length, kLargestField));
    if (!c.left) {
        out.repeat(' ', pad);
    }
    out.put(text, length);
    if (c.left) {
        out.repeat(' ', pad);
    }
}

void put_conversion(Writer& out, const Conversion& c, va_list& args) {
    switch (c.kind) {
    case '%':
        out.put('%');
        return;
    case 'c': {
        char character = static_cast<char>(va_arg(args, int));
        put_text(out, c, &character, 1);
        return;
    }
    case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) {
            // As the C library writes a null string: whole, or not at all.
            text = c.precision < 0 || c.precision >= 6 ? "(null)" : "";
        }
        std::size_t length = c.precision < 0
                                 ? std::strlen(text)
                                 : ::strnlen(text, static_cast<std::size_t>(c.precision));
        put_text(out, c, text, length);
        return;
    }
    default:
        put_integer(out, c, args);
    }
}

// A format as read: its pieces (text, then a conversion), and where the text after the
// last conversion begins. Offsets, not pointers, so that the same text elsewhere matches.
struct Piece {
    std::size_t offset;
    std::size_t length;
    Conversion conversion;
};
struct ReadFormat {
    bool held; // whether the slot holds a format
    std::size_t length;
    char text[kRememberedLength];
    int count;
    Piece pieces[kMostConversions];
    std::size_t tail;
};

// False when a conversion is not one written here (or there are too many).
bool read_format(const char* format, ReadFormat& read) {
    read.count = 0;
    const char* p = format;
    for (;;) {
        const char* percent = ::strchrnul(p, '%');
        if (*percent == '\0') {
            read.tail = static_cast<std::size_t>(p - format);
            return true;
        }
        if (read.count == kMostConversions) {
            return false;
        }
        Piece& piece = read.pieces[read.count++];
        piece.offset = static_cast<std::size_t>(p - format);
        piece.length = static_cast<std::size_t>(percent - p);
        p = read_conversion(percent + 1, piece.conversion);
        if (p == nullptr) {
            return false;
        }
    }
}

// The formats this thread read last: a service sends the same few messages again and
// again, and comparing a format with one read before costs less than reading it.
struct Memory {
    ReadFormat formats[kRememberedFormats];
    unsigned next;
};
thread_local Memory t_memory; // zeroed: nothing held

// The format as read before, if it was (its text compared whole, the end included).
const ReadFormat* remembered(const char* format) {
    for (const ReadFormat& read : t_memory.formats) {
        if (read.held && std::strcmp(read.text, format) == 0) {
            return &read;
        }
    }
    return nullptr;
}

// A slot for format, in place of the one read longest ago.
ReadFormat& remember(const char* format, std::size_t length) {
    ReadFormat& slot = t_memory.formats[t_memory.next++ % kRememberedFormats];
    std::memcpy(slot.text, format, length + 1);
    slot.length = length;
    slot.held = true;
    return slot;
}

} // namespace

int format_message(char* out, std::size_t size, const char* format, va_list args) {
    const ReadFormat* read = remembered(format);
    ReadFormat once;
    if (read == nullptr) {
        const std::size_t length = std::strlen(format);
        ReadFormat& slot = length < kRememberedLength ? remember(format, length) : once;
        slot.length = length;
        if (!read_format(format, slot)) {
            slot.held = false;
            return std::vsnprintf(out, size, format, args);
        }
        read = &slot;
    }
    va_list remaining;
    va_copy(remaining, args);
    Writer writer(out, size);
    for (int i = 0; i < read->count; ++i) {
        const Piece& piece = read->pieces[i];
        writer.put(format + piece.offset, piece.length);
        put_conversion(writer, piece.conversion, remaining);
    }
    va_end(remaining);
    writer.put(format + read->tail, read->length - read->tail);
    return writer.finish();
}

} // namespace vorn::support
