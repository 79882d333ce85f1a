// The code-page conversions over any bytes, in every known code page (the first byte
// chooses): what converts is well-formed, survives the way back, and comes out the same
// the second time; letters' cases keep every double-byte character and the length.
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
    return 0;
}
