// One stored entry looked up by name, and a stored certificate's chain of stored issuers,
// each answered without reading the rest of the store: what a host needs to show or
// verify one entry.
#pragma once

#include "batched_store.h"
#include "keymgr_wire.h"
#include "sessions.h"
#include "trust_judge.h"

namespace vorn::keymgr {

// Answers entryGet and entryChain: KMI_ERR_LOCKED while locked, KMI_ERR_NOT_FOUND for a
// name that holds no such entry.
void answer_lookup(const Request& request, Sessions& sessions, BatchedStore& store,
                   TrustJudge& trust, Writer& reply);

} // namespace vorn::keymgr
