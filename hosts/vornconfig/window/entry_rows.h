// The main window's list: one row of texts per stored private key or certificate.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolvak32.h"

namespace vornconfig {

struct EntryRow {
    std::string kind;        // "Private key", "Certificate", ...
    std::string nameSpace;   // the name space's name, or its number when it has none
    std::string node;        // the node identifier as vornconfig list names it
    std::string description; // the DESCRIPTION attribute
    std::string validity;    // the certificate's validity, as stored; empty when none
    std::string trust;       // the key manager's verdict on a certificate; empty when none
    bool trusted = false;    // the verdict names an anchor
    std::size_t index = 0;   // the entry's place in the listing it came from
};

// The rows in the order the window shows them: private keys first, then certificates and
// the other kinds, each group by name space and node identifier.
std::vector<EntryRow> entry_rows(const std::vector<kmi_certificate>& entries);
// One entry's row; index is its place in the listing.
EntryRow entry_row(const kmi_certificate& entry, std::size_t index);

// What the window keeps of a listed entry once its row is in: enough to act on it and to
// see whether a listing read again changed, never its attributes (a certificate's run to
// kilobytes, and a store may hold 100,000).
struct ListedEntry {
    vorn_name_t name{};
    kmi_kind kind = KMI_KIND_ATTRIBUTES;
    std::uint64_t digest = 0; // of its attributes: a change to any of them changes it
    bool damaged = false;     // it came marked DAMAGED
};
ListedEntry listed_entry(const kmi_certificate& entry);

// Whether two listed entries are the same entry with the same attributes: a listing read
// again that changed nothing leaves the rows as they are.
bool same_listed(const ListedEntry& a, const ListedEntry& b);

// Negative, zero or positive as a comes before, with or after b: by name space, then by the
// node's bytes, so that addresses sort by their numbers.
int compare_names(const vorn_name_t& a, const vorn_name_t& b);

// Whether text starts with typed, letters' case ignored.
bool starts_with_ignoring_case(std::string_view text, std::string_view typed);

// Type-ahead: whether typed starts the row's node identifier (an address as people write
// it) or its description, letters' case ignored.
bool row_matches(const EntryRow& row, std::string_view typed);

} // namespace vornconfig
