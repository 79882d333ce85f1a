#include "window_text.h"

#include <glib.h>

namespace vornconfig {

std::string display_text(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        return text;
    }
    gchar* converted = g_convert_with_fallback(text.data(), static_cast<gssize>(text.size()),
                                               "UTF-8", "CP1252", "?", nullptr, nullptr, nullptr);
    if (!converted) {
        return std::string(text.size(), '?');
    }
    std::string result(converted);
    g_free(converted);
    return result;
}

} // namespace vornconfig
