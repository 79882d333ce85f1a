// The verdicts kept beside the entries (the store's table verdicts): each certificate's
// TRUST verdict as last judged, with the trust epoch and the span of time it holds for
// (kept_verdicts.h judges and serves them, trust_judge.h makes and checks them). A cache:
// a store without a row judges that certificate anew. Changing or removing an entry
// forgets its row (KeyStore::put, KeyStore::remove).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "key_store.h"

namespace vorn::keymgr {

// A certificate's trust verdict as judged under epoch, holding from since to until, with
// a check over all of it and the certificate under the data key.
struct KeptVerdict {
    std::string epoch;
    std::int64_t since = 0;
    std::int64_t until = 0;
    std::string verdict;
    std::string check;
};

// The verdict kept for the entry of that name; nothing when none is, or it cannot be read.
std::optional<KeptVerdict> kept_verdict_of(KeyStore& store, std::uint8_t nsid,
                                           std::string_view node);

// Keeps the verdict while the entry of that name holds certificate (nothing is kept for an
// entry changed meanwhile); false when the database failed.
bool keep_verdict(KeyStore& store, std::uint8_t nsid, std::string_view node,
                  std::string_view certificate, const KeptVerdict& kept);

} // namespace vorn::keymgr
