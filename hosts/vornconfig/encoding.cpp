#include "encoding.h"

#include <algorithm>

#include "kernel/codepage.h"

namespace vornconfig {
namespace {

bool s_raw = false;

} // namespace

void print_raw_bytes() {
    s_raw = true;
}

RawOutput::RawOutput() : m_wasRaw(s_raw) {
    s_raw = true;
}

RawOutput::~RawOutput() {
    s_raw = m_wasRaw;
}

bool arguments_to_code_page(std::vector<std::string>& arguments) {
    const vorn::kernel::CodePage& page = vorn::kernel::process_code_page();
    for (std::string& argument : arguments) {
        std::optional<std::string> converted = page.from_locale(argument);
        if (!converted) {
            std::fprintf(stderr,
                         "vornconfig: the argument \"%s\" holds a character that code page %u "
                         "cannot hold (or is not text in the locale's encoding, %s)\n",
                         argument.c_str(), page.number(), vorn::kernel::locale_encoding().c_str());
            return false;
        }
        argument = std::move(*converted);
    }
    return true;
}

void print_text(std::FILE* out, std::string_view text) {
    std::optional<std::string> shown;
    if (!s_raw) {
        const vorn::kernel::CodePage& page = vorn::kernel::process_code_page();
        shown = page.to_locale(text);
        if (!shown) {
            std::fprintf(stderr,
                         "vornconfig: a result holds text that %s cannot show; printed as the "
                         "bytes of code page %u\n",
                         vorn::kernel::locale_encoding().c_str(), page.number());
        }
    }
    if (shown) {
        text = *shown;
    }
    std::fwrite(text.data(), 1, text.size(), out);
}

std::string utf8_in_code_page(std::string_view text) {
    const vorn::kernel::CodePage& page = vorn::kernel::process_code_page();
    std::string converted;
    std::size_t at = 0;
    while (at < text.size()) {
        auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        length = std::min(length, text.size() - at);
        std::optional<std::string> character = page.from_utf8(text.substr(at, length));
        converted += character ? *character : "?";
        at += length;
    }
    return converted;
}

void print_utf8_text(std::FILE* out, std::string_view text) {
    if (!s_raw && vorn::kernel::locale_encoding() == "UTF-8") {
        std::fwrite(text.data(), 1, text.size(), out);
        return;
    }
    print_text(out, utf8_in_code_page(text));
}

} // namespace vornconfig
