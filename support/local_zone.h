// The local time zone as the process names it, to tell whether a local time text made
// earlier still holds.
#pragma once

namespace vorn::support {

// A short text kept for comparison. One too long to keep never compares equal, so a text
// made under it is made afresh rather than reused on a guess; no text (an unset variable)
// is told apart from an empty one.
class KeptText {
public:
    void keep(const char* text);
    bool holds(const char* text) const;

private:
    bool m_present = false;
    bool m_fits = false;
    char m_text[128] = {};
};

// TZ as the environment holds it, and the offset and names the C library took from the
// zone. Any of them may change between two messages of one second.
class LocalZone {
public:
    static LocalZone current();
    bool is_current() const;

private:
    KeptText m_tz;
    long m_offset = 0;
    KeptText m_standardName;
    KeptText m_daylightName;
};

} // namespace vorn::support
