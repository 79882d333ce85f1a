// Stored certificates described anew from their own DER when the key manager starts, so
// a store written by an earlier version shows the texts this version gives. Only the
// store's public calls are used, whatever keeps the entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "certificate_trust.h"
#include "key_store.h"

namespace vorn::keymgr {

// Sets each certificate entry's descriptive attributes from its DER (the DESCRIPTION and
// anything the user set stay); false when the store had no room for all of them.
bool redescribe_stored_certificates(KeyStore& store);

struct TrustVerdict {
    std::uint8_t nsid = 0;
    std::string node;
    std::string verdict;
};

// Each stored certificate's TRUST verdict at now (seconds since 1970), the store's other
// certificates offered as intermediates. Reads the store only, so that the verification
// can run while the store is not held.
std::vector<TrustVerdict> trust_verdicts(const KeyStore& store, const TrustAnchors& anchors,
                                         std::int64_t now);

// The verdicts as the entries' TRUST attributes (kept in memory; saved with the next
// change); an entry gone meanwhile is passed over.
void set_trust(KeyStore& store, const std::vector<TrustVerdict>& verdicts);

// The DER of every stored certificate, as intermediates for a verification.
std::vector<std::string_view> stored_certificate_data(const KeyStore& store);

} // namespace vorn::keymgr
