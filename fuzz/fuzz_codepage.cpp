// The code-page conversions over any bytes, in every known code page (the first byte
// chooses): what converts is well-formed, survives the way back, and comes out the same
// the second time; letters' cases keep every double-byte character and the length; a
// character's start is found as a walk from the beginning finds it.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "kernel/codepage.h"

namespace {

using vorn::kernel::CodePage;

void check_case(const CodePage& page, const std::string& text, const std::string& folded) {
    FUZZ_CHECK(folded.size() == text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = page.character_length(text, at);
        if (length == 2) {
            FUZZ_CHECK(folded.compare(at, 2, text, at, 2) == 0);
        }
        at += length;
    }
    if (page.to_utf8(text)) {
        FUZZ_CHECK(page.to_utf8(folded).has_value());
    }
}

// Where each byte's character begins agrees with a walk from the start (short texts only:
// each look-up walks from the start itself).
void check_starts(const CodePage& page, const std::string& text) {
    if (text.size() > 256) {
        return;
    }
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (at >= start + page.character_length(text, start)) {
            start += page.character_length(text, start);
        }
        FUZZ_CHECK(page.character_start(text, at) == start);
    }
    FUZZ_CHECK(page.ends_inside_character(text) ==
               (!text.empty() && start == text.size() - 1 &&
                page.is_lead_byte(static_cast<unsigned char>(text.back()))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<unsigned> s_pages = vorn::kernel::known_code_pages();
    if (size == 0) {
        return 0;
    }
    const CodePage& page = *vorn::kernel::code_page(s_pages[data[0] % s_pages.size()]);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    if (auto utf8 = page.to_utf8(text)) {
        FUZZ_CHECK(vorn::kernel::is_utf8(*utf8));
        auto back = page.from_utf8(*utf8);
        FUZZ_CHECK(back.has_value());
        FUZZ_CHECK(page.to_utf8(*back) == utf8);
    }
    if (auto converted = page.from_utf8(text)) {
        FUZZ_CHECK(vorn::kernel::is_utf8(text));
        FUZZ_CHECK(page.to_utf8(*converted).has_value());
    }
    check_case(page, text, page.upper_case(text));
    check_case(page, text, page.lower_case(text));
    check_starts(page, text);
    return 0;
}
