// The key manager's service: answers one request body with one reply. It holds the
// session (unlock, idle lock), the store (with its commit batcher) and the trust judge,
// answers probe, login and passwordSet itself, and hands every other operation to the
// operations on entries or those for the packet service. Called from every connection's
// thread at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "batched_store.h"
#include "engine_operations.h"
#include "entry_operations.h"
#include "kept_verdicts.h"
#include "key_crypto.h"
#include "key_store.h"
#include "keymgr_wire.h"
#include "served_generation.h"
#include "sessions.h"
#include "trust_judge.h"

namespace vorn::keymgr {

struct ServiceOptions {
    // Unlocked this long without a request, the service locks (0: never). gpg-agent's
    // default cache time.
    int idleLockSeconds = 600;
    // Answers sharedSecret, for tests only; keymgrd enables it from its environment.
    bool sharedSecretSeam = false;
    // Where the administrator's trust anchors are (PEM files), beside the system's trust
    // store when systemTrust.
    std::string trustDirectory;
    bool systemTrust = true;
};

class KeyService {
public:
    // reader serves every look-up and listing, writer every change: two connections to
    // the same database, so a listing sees only what is on disk.
    KeyService(KeyStore reader, KeyStore writer, ServiceOptions options = {});
    ~KeyService();
    KeyService(const KeyService&) = delete;
    KeyService& operator=(const KeyService&) = delete;

    // how is what arrived; anything but a whole, well-formed frame is answered with
    // KMI_ERR_PROTOCOL.
    void answer(Received how, const Frame& body, Writer& reply);
    // The trust anchors are read anew at their next use (the system's trust store changed).
    void reload_trust_anchors() { m_trust.reload(); }
    // The packet service's waits are answered at once from now on: the service stops.
    void end_waits() { m_generation.end_waits(); }

private:
    void probe(Writer& reply);
    std::int32_t login(const Request& request);
    std::int32_t password_set(const Request& request);
    // The data key for a login or a password change: a copy of the one held, else
    // unwrapped with the password (or a new one, created set, for a store that has none
    // yet). A kmi_err.
    std::int32_t data_key_for(std::string_view password, std::unique_ptr<SecretBuffer>& key,
                              bool& created);
    std::string password_hash();

    ServiceOptions m_options;
    // Before everything that changes it.
    ServedGeneration m_generation;
    Sessions m_sessions;
    BatchedStore m_store;
    TrustJudge m_trust;
    KeptVerdicts m_verdicts;
    EntryOperations m_entries;
    EngineOperations m_engine;
};

} // namespace vorn::keymgr
