// What keymgrd --show prints of a store: everything but the password hash and the sealed
// secrets, for a person or a script to read. One line per item, texts in double quotes with
// C escapes (text_escape.h):
//   password=none | set | damaged
//   damage="..."                                    what is known of damage to the store
//   certificate nsid=N node=HEX[ kind=key|certificate|public][ unreadable]
//     attribute name="..." value="..."             each of the entry's attributes, in order
// Entries in name order; one of attributes alone has no kind word.
#pragma once

#include <cstdio>

#include "key_store.h"

namespace vorn::keymgr {

// False when the database failed part-way (store.failure_text() says why).
bool show_store(KeyStore& store, std::FILE* out);

} // namespace vorn::keymgr
