// Stored certificates described anew from their own DER when the key manager starts, so
// a store written by an earlier version shows the texts this version gives. Only the
// store's public calls are used, whatever keeps the entries.
#pragma once

#include "key_store.h"

namespace vorn::keymgr {

// Sets each certificate entry's descriptive attributes from its DER (the DESCRIPTION and
// anything the user set stay); false when the store had no room for all of them.
bool redescribe_stored_certificates(KeyStore& store);

} // namespace vorn::keymgr
