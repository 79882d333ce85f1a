/*
 * Converts text to UTF-8 for GTK and back to the process code page for storage; when the code page
 * cannot convert, GLib repairs the text as UTF-8 instead.
 */
#include "window_text.h"

#include <glib.h>

#include "kernel/codepage.h"

namespace vornconfig {

std::string code_page_display(const std::string& text) {
    if (std::optional<std::string> converted = vorn::kernel::process_code_page().to_utf8(text)) {
        return *converted;
    }
    return utf8_display(text);
}

std::string utf8_display(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return text;
    }
    // g_utf8_make_valid returns a new allocation, freed once copied into result.
    gchar* shown = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(shown);
    g_free(shown);
    return result;
}

std::optional<std::string> stored_text(const std::string& utf8) {
    return vorn::kernel::process_code_page().from_utf8(utf8);
}

} // namespace vornconfig
