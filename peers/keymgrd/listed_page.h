// One page of the listing: which attributes of which entries fit one reply, whole
// entries only, and where the next page starts.
#pragma once

#include <cstddef>
#include <vector>

#include "key_crypto.h"
#include "key_store.h"
#include "keymgr_wire.h"

namespace vorn::keymgr {

// Entries read from the database for one page; more than one reply ever holds.
constexpr std::size_t kListPage = 128;
// Entries of a listing's first page: few, so that its first line shows as soon from a store
// of a hundred thousand as from one of ten, each entry read, checked and judged first.
constexpr std::size_t kFirstListPage = 8;

struct ListedAttribute {
    const Entry* entry;
    const Attribute* attribute;
};

struct ListedPage {
    std::vector<ListedAttribute> attributes;
    // Whether entries may follow, and the last entry this page covers.
    bool more = false;
    NameRecord last;
    // Added DAMAGED attributes, pointed to by `attributes`.
    std::vector<Attribute> notes;
};

// The bytes of one listed attribute on the wire: three fields and the kind.
std::size_t listed_size(const Attribute& attribute);

// As many whole entries of entries (read in name order, asked at most) as fit in room
// bytes. A sealed entry that fails its check, or a row that could not be read, gets one
// more attribute, DAMAGED, saying so.
ListedPage list_page(const SecretBuffer& dataKey, const std::vector<Entry>& entries,
                     std::size_t room, std::size_t asked);

} // namespace vorn::keymgr
