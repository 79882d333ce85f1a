/*
 * Decides whether a file name matches a semicolon-separated filter such as "*.txt;*.doc". Each
 * entry is trimmed of spaces and tabs, and both the entry and the name are upper-cased through the
 * process code page, so the match ignores letter case. glob_matches then steps through both
 * strings one code-page character at a time, so a double-byte character is compared whole and
 * never split by "?". The first entry that matches ends the search.
 */
#include "user/file_filter_match.h"

#include <algorithm>
#include <string>

#include "kernel/codepage.h"

namespace vorn::user {

namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // With " a b ", first is 1 and the last non-blank is at 3, which gives "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// One glob against one name, both already in one letter case. A star remembers where it
// stood, so a later mismatch lets it take one more character of the name.
bool glob_matches(std::string_view glob, std::string_view name, const kernel::CodePage& page) {
    std::size_t g = 0;
    std::size_t n = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (n < name.size()) {
        if (g < glob.size() && glob[g] == '*') {
            starAt = ++g;
            resumeAt = n;
            continue;
        }
        const std::size_t nameLength = page.character_length(name, n);
        if (g < glob.size()) {
            const std::size_t globLength = page.character_length(glob, g);
            if ((glob[g] == '?' && globLength == 1) ||
                glob.substr(g, globLength) == name.substr(n, nameLength)) {
                g += globLength;
                n += nameLength;
                continue;
            }
        }
        if (starAt == std::string_view::npos) {
            return false;
        }
        // On a mismatch the last star takes one more name character and the glob resumes right
        // after the star. Tracing "*B" against "AB": the star sets starAt 1 and resumeAt 0. "B"
        // fails against "A", so resumeAt becomes 1 and g is reset to 1. "B" then matches "B" and
        // both strings end together, giving true.
        resumeAt += page.character_length(name, resumeAt);
        g = starAt;
        n = resumeAt;
    }
    // Stars left over at the end of the glob match the empty rest of the name.
    while (g < glob.size() && glob[g] == '*') {
        ++g;
    }
    return g == glob.size();
}

} // namespace

bool file_matches_filter(std::string_view pattern, std::string_view name) {
    const kernel::CodePage& page = kernel::process_code_page();
    const std::string folded = page.upper_case(name);
    std::size_t at = 0;
    // The "<=" lets an empty entry after a trailing semicolon be visited; at moves past the size
    // only after the last entry.
    while (at <= pattern.size()) {
        const std::size_t end = std::min(pattern.find(';', at), pattern.size());
        const std::string_view one = trimmed(pattern.substr(at, end - at));
        // "*.*" matches every name, even one without a dot, before any glob runs. An empty entry
        // matches nothing.
        if (one == "*.*" || (!one.empty() && glob_matches(page.upper_case(one), folded, page))) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

} // namespace vorn::user
