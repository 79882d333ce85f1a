// The key manager's service: answers one request body with one reply. It holds the
// session (unlock, idle lock), the store (with its commit batcher) and the trust judge, and
// dispatches every operation through one table (key_service.cpp): whether the operation is
// answered while locked, whether it counts as use for the idle lock, and who answers it.
// The lock is looked at there only; a handler that needs a login gets the data key it was
// admitted with, so a lock that comes while it runs holds from the next request on. Called
// from every connection's thread at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    // What an operation needs before its handler runs.
    enum class Access : std::uint8_t {
        // Answered whether locked or not.
        always,
        // KMI_ERR_LOCKED while locked; counts as use for the idle lock.
        loggedIn,
        // KMI_ERR_LOCKED while locked, not counted as use: the packet service asks whenever
        // it wakes, and the idle lock is for people.
        loggedInQuietly,
    };
    using Answer = std::function<void(const Request&, Writer&)>;
    using AnswerUnlocked = std::function<void(const Request&, const SecretBuffer&, Writer&)>;
    // One row of the dispatch table: an operation (for Op::engine, one step of it).
    struct Served {
        Op op;
        // Op::engine: the step; 0 for every other operation.
        std::uint8_t engineStep;
        Access access;
        // Whether the request is of a form this service takes (nullptr: every well-formed
        // one); KMI_ERR_PROTOCOL otherwise, before the lock is looked at.
        bool (*takes)(const Request&);
        // answer for Access::always, answerUnlocked (given the data key) for the others.
        Answer answer;
        AnswerUnlocked answerUnlocked;
    };
    // Every operation this service answers; one not in it is KMI_ERR_PROTOCOL.
    std::vector<Served> served_operations();
    static Served always(Op op, std::uint8_t step, Answer answer);
    static Served unlocked(Op op, std::uint8_t step, Access access, AnswerUnlocked answer,
                           bool (*takes)(const Request&) = nullptr);
    // A handler of the entries' or the engine's that writes its own reply.
    using EntryHandler = void (EntryOperations::*)(const Request&, const SecretBuffer&, Writer&);
    using EngineHandler = void (EngineOperations::*)(const Request&, const SecretBuffer&, Writer&);
    AnswerUnlocked by_entries(EntryHandler handler);
    AnswerUnlocked by_engine(EngineHandler handler);
    const Served* find_served(const Request& request) const;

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
    // After everything its handlers use.
    const std::vector<Served> m_served;
};

} // namespace vorn::keymgr
