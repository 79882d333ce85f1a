/*
 * Reads the earlier tab-separated state file into a LegacyState. load opens it through the trust
 * checks and reads it whole, then parse checks the header line and hands each later line to
 * parse_line, which sends it by its first field to the reader of the password, the wrapped key, an
 * entry or an attribute. Those readers fill the shared passwordHash, wrapped and entries, and the
 * first bad line stops the whole read with its number. Entries are found by name with a linear
 * search, and an entry line must come before the attr lines of its name.
 */
#include "legacy_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "keymgr_wire.h"
#include "secure/trusted_file.h"
#include "text_escape.h"

namespace vorn::keymgr {

namespace {

const char kHeader[] = "vorn-keymgr 2";
const char kFirstHeader[] = "vorn-keymgr 1";

// Always yields at least one field: an empty line gives one empty field, and "a\t\tb" gives a, an
// empty field, then b.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

bool parse_name(std::string_view nsidField, std::string_view nodeField, std::uint8_t& nsid,
                std::string& node, std::string& why) {
    std::string nsidText(nsidField);
    char* end = nullptr;
    // Decimal only; the checks refuse an empty field, trailing characters such as "7x", and any
    // number above kMaxNsid.
    unsigned long number = std::strtoul(nsidText.c_str(), &end, 10);
    if (nsidText.empty() || *end != '\0' || number > kMaxNsid) {
        why = "bad name-space id";
        return false;
    }
    // The node is hex, at most kMaxNodeBytes once decoded.
    if (!from_hex(nodeField, node) || node.size() > kMaxNodeBytes) {
        why = "bad node id";
        return false;
    }
    nsid = static_cast<std::uint8_t>(number);
    return true;
}

bool parse_kind(std::string_view field, kmi_kind& kind) {
    // Only a single digit 0, 1 or 2 is accepted, and the digit's value becomes the kind.
    if (field.size() != 1 || field[0] < '0' || field[0] > '2') {
        return false;
    }
    kind = static_cast<kmi_kind>(field[0] - '0');
    return true;
}

} // namespace

Entry* LegacyState::find(std::uint8_t nsid, std::string_view node) {
    auto entry = std::find_if(entries.begin(), entries.end(),
                              [&](const Entry& e) { return e.same_name(nsid, node); });
    return entry == entries.end() ? nullptr : &*entry;
}

bool LegacyState::parse_attribute(const std::vector<std::string_view>& fields, std::string& why) {
    Attribute attribute;
    std::uint8_t nsid = 0;
    std::string node;
    // The caller has already checked that there are five fields, so fields[1] to fields[4] exist.
    if (!parse_name(fields[1], fields[2], nsid, node, why)) {
        return false;
    }
    if (!unescape(fields[3], attribute.name) || attribute.name.empty() ||
        !unescape(fields[4], attribute.value)) {
        why = "bad attribute text";
        return false;
    }
    // An attribute whose name has no entry yet makes an entry of attributes alone, so a later
    // entry line of that name is refused as named twice.
    Entry* entry = find(nsid, node);
    if (entry == nullptr) {
        entry = &entries.emplace_back();
        entry->nsid = nsid;
        entry->node = node;
    }
    auto same = std::find_if(entry->attributes.begin(), entry->attributes.end(),
                             [&](const Attribute& a) { return a.name == attribute.name; });
    // Files of this kind held 4,096 attributes at most: all of them move.
    if (same != entry->attributes.end()) {
        same->value = attribute.value;
    } else {
        entry->attributes.push_back(std::move(attribute));
    }
    return true;
}

// An entry whose name reads but whose contents do not is kept as it was and reported as
// damaged, so one bad line costs that entry only.
bool LegacyState::parse_entry(const std::string& line, const std::vector<std::string_view>& fields,
                              std::string& why) {
    Entry read;
    if (!parse_name(fields[1], fields[2], read.nsid, read.node, why)) {
        return false;
    }
    if (find(read.nsid, read.node) != nullptr) {
        why = "entry named twice";
        return false;
    }
    // Anything short of six well-formed fields keeps the entry under its name but drops its
    // contents: for "entry 3 0a0b 1 zz" the kind 1 is kept, data and seal are cleared of any
    // partly decoded hex, and the whole line goes into unreadable.
    if (fields.size() != 6 || !parse_kind(fields[3], read.kind) ||
        !from_hex(fields[4], read.data) || !from_hex(fields[5], read.seal)) {
        // The kind is kept when its field reads; otherwise the entry is taken as a key.
        read.kind =
            fields.size() > 3 && parse_kind(fields[3], read.kind) ? read.kind : KMI_KIND_KEY;
        read.data.clear();
        read.seal.clear();
        read.unreadable = line;
    }
    entries.push_back(std::move(read));
    return true;
}

bool LegacyState::parse_wrap(const std::vector<std::string_view>& fields, std::string& why) {
    // Only one wrap line is taken: a second finds wrapped already filled and fails, as does a line
    // whose sealed key decodes to nothing.
    if (fields.size() != 3 || !wrapped.empty() || !from_hex(fields[1], wrapped.salt) ||
        !from_hex(fields[2], wrapped.sealed) || wrapped.sealed.empty()) {
        why = "bad wrapped data key";
        return false;
    }
    return true;
}

bool LegacyState::parse_line(const std::string& line, std::string& why) {
    std::vector<std::string_view> fields = split_tabs(line);
    // A password line needs exactly one non-empty field after the tag; a malformed one falls
    // through to unknown record, and a second good one replaces the first.
    if (fields[0] == "password" && fields.size() == 2 && !fields[1].empty()) {
        passwordHash = std::string(fields[1]);
        return true;
    }
    if (fields[0] == "wrap") {
        return parse_wrap(fields, why);
    }
    // Entry lines with fewer than three fields, and attr lines without exactly five, also end as
    // unknown record.
    if (fields[0] == "entry" && fields.size() >= 3) {
        return parse_entry(line, fields, why);
    }
    if (fields[0] == "attr" && fields.size() == 5) {
        return parse_attribute(fields, why);
    }
    why = "unknown record";
    return false;
}

bool LegacyState::parse(std::string_view text, std::string& error) {
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // When no newline is left, the rest is the last line; a final newline leaves nothing, so
        // no empty last line is read, while an empty line inside the text is an unknown record.
        std::string line(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        std::string why;
        if (number == 1 ? line != kHeader && line != kFirstHeader : !parse_line(line, why)) {
            error = "line " + std::to_string(number) + ": " +
                    (number == 1 ? "not a key manager state file" : why);
            return false;
        }
    }
    // The service never wrote a file without a password: an empty or header-only one was
    // cut short or planted, and taking it as a new store would hide that.
    if (passwordHash.empty()) {
        // number stays 0 only when the text held no line at all.
        error = number == 0 ? "line 1: the file is empty" : "no password record";
        return false;
    }
    return true;
}

bool LegacyState::load(const std::string& file, std::string& error) {
    // Another user may have planted what is there: a link, a FIFO, a file of theirs.
    vorn::secure::TrustedFile opened(file, O_RDONLY);
    if (!opened.is_open()) {
        error = opened.why() + "; refused";
        return false;
    }
    std::string text;
    // The file is read whole in 64 KiB chunks; a read cut short by a signal is retried, and any
    // other read error ends the load, naming the file.
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(opened.descriptor(), buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = file + ": " + std::strerror(errno);
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    std::string why;
    if (!parse(text, why)) {
        // The parse error already names the line; the file's name goes before it.
        error = file + " " + why + "; refused, and left as it is";
        return false;
    }
    return true;
}

} // namespace vorn::keymgr
