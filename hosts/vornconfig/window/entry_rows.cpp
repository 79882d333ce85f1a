/*
 * Turns key-manager entries into the main window's row texts and their order. It also gives the
 * name comparison, type-ahead matching and a compact per-entry fingerprint, ListedEntry, which
 * tells whether an entry changed when the listing is read again. entry_rows gives each row the
 * entry's index in the listing, then sorts; later code uses the index to find the full entry
 * again.
 */
#include "entry_rows.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "../trust_mark.h"
#include "../workflows.h"
#include "vorn/tables.h"

namespace vornconfig {

namespace {

// Changes only a lowercase ASCII first letter; other text is returned as it came.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

std::string name_space_text(std::uint8_t nsid) {
    const char* name = vorn_nsid_name(nsid);
    // A name space the table does not name reads like "name space 7".
    return name ? name : "name space " + std::to_string(nsid);
}

// The node as the entry's name writes it (vornconfig list, show NSID:NODE).
std::string node_identifier_text(const vorn_name_t& name) {
    const std::string text = entry_name_text(name);
    // Everything after the first colon of "NSID:NODE"; with no colon, npos + 1 wraps to 0 and the
    // whole text is returned.
    return text.substr(text.find(':') + 1);
}

// A certificate's dates, as the key manager read them from it.
std::string validity_text(const kmi_certificate& entry) {
    const std::string from = attribute_value(entry, "NOT BEFORE");
    const std::string until = attribute_value(entry, "NOT AFTER");
    if (from.empty() && until.empty()) {
        return "";
    }
    // Either side may be empty when only one of the two attributes is present.
    return from + " \u2013 " + until;
}

int kind_order(kmi_kind kind) {
    // Private keys form group 0; every other kind shares group 1.
    return kind == KMI_KIND_KEY ? 0 : 1;
}

} // namespace

bool starts_with_ignoring_case(std::string_view text, std::string_view typed) {
    // The size check keeps std::equal within text; an empty typed matches any text.
    return typed.size() <= text.size() &&
           std::equal(typed.begin(), typed.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

int compare_names(const vorn_name_t& a, const vorn_name_t& b) {
    // The name space decides first; node bytes are compared only when the name spaces are equal,
    // and the sign of compare() is the result.
    if (a.nsid != b.nsid) {
        return a.nsid < b.nsid ? -1 : 1;
    }
    // The node's bytes, so that addresses sort by their numbers.
    return node_bytes(a).compare(node_bytes(b));
}

bool row_matches(const EntryRow& row, std::string_view typed) {
    return starts_with_ignoring_case(row.node, typed) ||
           starts_with_ignoring_case(row.description, typed);
}

EntryRow entry_row(const kmi_certificate& entry, std::size_t index) {
    const TrustMark mark = trust_mark(entry);
    return {capitalised(kind_text(entry.kind)),
            name_space_text(entry.name.nsid),
            node_identifier_text(entry.name),
            attribute_value(entry, "DESCRIPTION"),
            validity_text(entry),
            mark.verdict,
            mark.trusted,
            index};
}

ListedEntry listed_entry(const kmi_certificate& entry) {
    // FNV-1a over each attribute's name and value, each ended by a byte no text holds, so
    // that no two different lists of attributes run together into the same bytes.
    std::uint64_t digest = 14695981039346656037ULL;
    // Folds each byte of the text, then folds 0x100 as a terminator, a value no unsigned char
    // takes. So ("ab","c") and ("a","bc") feed different sequences.
    const auto add = [&digest](std::string_view text) {
        for (const char c : text) {
            digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        digest = (digest ^ 0x100U) * 1099511628211ULL;
    };
    for (const auto& [attribute, value] : entry.attributes) {
        add(attribute);
        add(value);
    }
    // Only the digest is kept; the attributes themselves are dropped.
    return {entry.name, entry.kind, digest, listed_damaged(entry)};
}

bool same_listed(const ListedEntry& a, const ListedEntry& b) {
    // Equal digests are taken as unchanged attributes; the kind and the name must match as well.
    return a.kind == b.kind && compare_names(a.name, b.name) == 0 && a.digest == b.digest;
}

std::vector<EntryRow> entry_rows(const std::vector<kmi_certificate>& entries) {
    std::vector<EntryRow> rows;
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        rows.push_back(entry_row(entries[i], i));
    }
    // stable_sort keeps the listing order among entries with the same kind group, name space and
    // node bytes.
    std::stable_sort(rows.begin(), rows.end(), [&entries](const EntryRow& a, const EntryRow& b) {
        const kmi_certificate& x = entries[a.index];
        const kmi_certificate& y = entries[b.index];
        return std::tuple(kind_order(x.kind), x.name.nsid, node_bytes(x.name)) <
               std::tuple(kind_order(y.kind), y.name.nsid, node_bytes(y.name));
    });
    return rows;
}

} // namespace vornconfig
