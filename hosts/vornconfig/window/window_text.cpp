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

std::optional<std::string> stored_text(const std::string& utf8) {
    gsize written = 0;
    gchar* converted = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), "CP1252", "UTF-8",
                                 nullptr, &written, nullptr);
    if (!converted) {
        return std::nullopt;
    }
    std::string result(converted, written);
    g_free(converted);
    return result;
}

} // namespace vornconfig
