// Stored certificates and their trust: their texts described anew when an earlier version
// wrote them, and the intermediates a verification takes looked up in the store by
// subject, so that nothing ever reads the whole store at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "key_store.h"

namespace vorn::keymgr {

// Which texts the certificates' attributes hold; raised whenever the texts import_entry
// gives change, so that every stored certificate is described anew once.
constexpr std::int64_t kCertificateTexts = 3;

// When the store's certificates were described by an earlier version: sets each one's
// descriptive attributes from its DER (the DESCRIPTION and anything the user set stay), a
// batch per transaction, then records kCertificateTexts. False when the store failed (it
// is tried again at the next start); an entry with no room left keeps its earlier texts.
bool redescribe_stored_certificates(KeyStore& store);

// The stored certificates that may have issued certificate, and theirs in turn, a bounded
// number of links up: those whose SUBJECT is the issuer's name.
std::vector<std::string> stored_intermediates(KeyStore& store, std::string_view certificate);

std::vector<std::string_view> views_of(const std::vector<std::string>& texts);

// The entry's TRUST attribute as verdict, for serving (an empty verdict changes nothing).
void serve_trust(Entry& entry, std::string verdict);

} // namespace vorn::keymgr
