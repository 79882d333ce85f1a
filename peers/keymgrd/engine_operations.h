// The key manager's operation for the packet service, by its step: handing a key to the
// engine, listing the keys and peers the engine is set up with, waiting until what that
// listing serves may have changed, and answering what changed since (served_generation.h).
// A certificate is a peer only while the key manager's verdict on it, judged at the request,
// is trusted. The service's dispatch (key_service.h) answers the wait while locked too, the
// other steps only while unlocked, with the data key; none counts as use for the idle lock:
// the packet service asks whenever it wakes, and the lock is for people.
#pragma once

#include <optional>

#include "batched_store.h"
#include "kept_verdicts.h"
#include "key_crypto.h"
#include "key_store.h"
#include "keymgr_wire.h"
#include "served_generation.h"

namespace vorn::keymgr {

class EngineOperations {
public:
    EngineOperations(BatchedStore& store, KeptVerdicts& verdicts, ServedGeneration& generation)
        : m_store(store), m_verdicts(verdicts), m_generation(generation) {}

    void engine_key(const Request& request, const SecretBuffer& dataKey, Writer& reply);
    void engine_entries(const Request& request, const SecretBuffer& key, Writer& reply);
    void engine_wait(const Request& request, Writer& reply);
    void engine_changes(const Request& request, const SecretBuffer& key, Writer& reply);

private:
    std::optional<Entry> engine_key_entry(const NameRecord& named);

    BatchedStore& m_store;
    KeptVerdicts& m_verdicts;
    ServedGeneration& m_generation;
};

} // namespace vorn::keymgr
