/*
 * Records the TZ variable, the C library's zone offset and its two zone names, so that a later
 * check can tell whether all four still match. KeptText keeps a missing text apart from one too
 * long to copy.
 */
#include "local_zone.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vorn::support {

void KeptText::keep(const char* text) {
    m_present = text != nullptr;
    const std::size_t length = m_present ? std::strlen(text) : 0;
    // A text of up to 127 characters fits with its NUL; a longer one is not copied and never
    // matches.
    m_fits = length < sizeof m_text;
    if (m_present && m_fits) {
        std::memcpy(m_text, text, length + 1);
    }
}

bool KeptText::holds(const char* text) const {
    if (text == nullptr) {
        return !m_present;
    }
    return m_present && m_fits && std::strcmp(m_text, text) == 0;
}

LocalZone LocalZone::current() {
    LocalZone zone;
    zone.m_tz.keep(std::getenv("TZ"));
    // Read as the last tzset() left them.
    zone.m_offset = ::timezone;
    zone.m_standardName.keep(::tzname[0]);
    zone.m_daylightName.keep(::tzname[1]);
    return zone;
}

bool LocalZone::is_current() const {
    return m_offset == ::timezone && m_tz.holds(std::getenv("TZ")) &&
           m_standardName.holds(::tzname[0]) && m_daylightName.holds(::tzname[1]);
}

} // namespace vorn::support
