// One stored entry looked up by name, and a stored certificate's chain of stored issuers,
// each answered without reading the rest of the store: what a host needs to show or
// verify one entry.
#pragma once

#include "batched_store.h"
#include "key_crypto.h"
#include "keymgr_wire.h"
#include "trust_judge.h"

namespace vorn::keymgr {

// Answers entryGet, with the data key to check the entry and serve its TRUST verdict;
// KMI_ERR_NOT_FOUND for a name that holds no entry.
void entry_get(const Request& request, BatchedStore& store, TrustJudge& trust,
               const SecretBuffer& key, Writer& reply);
// Answers entryChain; KMI_ERR_NOT_FOUND for a name that holds no certificate.
void entry_chain(const Request& request, BatchedStore& store, Writer& reply);

} // namespace vorn::keymgr
