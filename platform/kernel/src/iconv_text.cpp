// iconv descriptors are kept per thread and per pair of encodings: opening one costs far
// more than a short conversion, and a descriptor must not be shared between threads.
#include "iconv_text.h"

#include <cerrno>
#include <iconv.h>
#include <map>
#include <utility>

namespace vorn::kernel {
namespace {

class Descriptor {
public:
    Descriptor(const char* from, const char* to) : m_descriptor(::iconv_open(to, from)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (valid()) {
            ::iconv_close(m_descriptor);
        }
    }
    bool valid() const { return m_descriptor != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_descriptor; }

private:
    iconv_t m_descriptor;
};

const Descriptor& descriptor(const char* from, const char* to) {
    thread_local std::map<std::pair<std::string, std::string>, Descriptor> t_descriptors;
    return t_descriptors.try_emplace({from, to}, from, to).first->second;
}

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

} // namespace

long iconv_into(const char* from, const char* to, std::string_view text, char* out,
                std::size_t capacity) {
    const Descriptor& converter = descriptor(from, to);
    if (!converter.valid()) {
        return kIconvFailed;
    }
    iconv_t cd = converter.get();
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
    char* in = const_cast<char*>(text.data());       // iconv never writes through it
    std::size_t inLeft = text.size();
    char* at = out;
    std::size_t outLeft = capacity;
    // A converter that composes characters (1255, 1258) holds the last one back until it
    // is flushed.
    for (const bool flushing : {false, true}) {
        const std::size_t result = flushing ? ::iconv(cd, nullptr, nullptr, &at, &outLeft)
                                            : ::iconv(cd, &in, &inLeft, &at, &outLeft);
        if (result == kFailed && errno == E2BIG) {
            return kIconvTooSmall;
        }
        // A positive count is characters converted to something else: a substitution.
        if (result != 0) {
            return kIconvFailed;
        }
    }
    return static_cast<long>(at - out);
}

std::optional<std::string> iconv_text(const char* from, const char* to, std::string_view text) {
    for (std::string out(text.size() * 4 + 8, '\0');; out.resize(out.size() * 2)) {
        const long written = iconv_into(from, to, text, out.data(), out.size());
        if (written == kIconvFailed) {
            return std::nullopt;
        }
        if (written != kIconvTooSmall) {
            out.resize(static_cast<std::size_t>(written));
            return out;
        }
    }
}

} // namespace vorn::kernel
