// The key manager's operations: answers one request body with one reply. Called from
// every connection's thread at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "certificate_trust.h"
#include "hash_slots.h"
#include "key_crypto.h"
#include "key_store.h"
#include "keymgr_wire.h"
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
    void answer(Received how, const std::vector<std::uint8_t>& body, Writer& reply);
    // The trust anchors are read anew at their next use (the system's trust store changed).
    void reload_trust_anchors() { m_trust.reload(); }

private:
    std::int32_t login(const Request& request);
    std::int32_t password_set(const Request& request);
    std::int32_t cert_edit(const Request& request);
    void cert_page(const Request& request, Writer& reply);
    // A copy of the data key while unlocked, else nothing; asUse: the request counts as use
    // for the idle lock.
    std::unique_ptr<SecretBuffer> data_key_copy(bool asUse);
    // The certificate's TRUST verdict at now, the stored certificates that may have issued
    // it offered as intermediates.
    Judgement trust_verdict(const TrustAnchors& anchors, std::string_view certificate,
                            std::int64_t now);
    // The epoch verdicts are judged under now; empty when the store failed.
    std::string current_trust_epoch(const TrustAnchors& anchors);
    // Each certificate of entries a reply of room bytes may hold, with its TRUST verdict of
    // now in place of a stored one: the kept verdict where it still holds, else judged
    // anew and kept.
    void judge_certificates(std::vector<Entry>& entries, const SecretBuffer& key, std::size_t room);
    void probe(Writer& reply);
    void answer_entry(const Request& request, Writer& reply);
    void key_create(const Request& request, Writer& reply);
    void entry_add(const Request& request, Writer& reply);
    void entry_export(const Request& request, Writer& reply);
    std::int32_t entry_remove(const Request& request);
    void shared_secret(const Request& request, Writer& reply);
    // engine_service.cpp: for the packet service.
    void answer_engine(const Request& request, Writer& reply);
    void engine_key(const Request& request, Writer& reply);
    void engine_entries(const Request& request, Writer& reply);
    std::optional<Entry> engine_key_entry(const NameRecord& named);
    // Whether unlocked, locking first when the idle time has passed, without counting as
    // use. m_stateMutex must be held.
    bool unlocked_quietly();
    // The data key for a login or a password change: a copy of the one held, else
    // unwrapped with the password (or a new one, created set, for a store that has none
    // yet). A kmi_err.
    std::int32_t data_key_for(std::string_view password, std::unique_ptr<SecretBuffer>& key,
                              bool& created);
    // Sealed entries that fail their check, to the log.
    void report_damaged();

    // Locking: key material is wiped. m_stateMutex must be held.
    void lock_locked();
    // True when unlocked, counting as use; locks first when the idle time has passed.
    // m_stateMutex must be held.
    bool use_locked();
    void watch_idle();
    std::string password_hash() const;
    // Argon2id against hash, in one of the verification slots; the password last found
    // right is recognised without it.
    // Busy: no slot came free in time for the client to hear the verdict.
    enum class Verdict { right, wrong, busy };
    Verdict verify(const std::string& hash, std::string_view password);
    bool is_remembered(const std::string& hash, std::string_view password);
    void remember(const std::string& hash, std::string_view password);
    struct PendingChange {
        std::function<std::int32_t(KeyStore&)> apply;
        std::int32_t status = 0;
        bool done = false;
    };
    // Applies change in the writer's transaction, in turn with every other change that
    // waits meanwhile, and confirms it once the transaction is on disk. change returns a
    // kmi_err; only KMI_OK goes on to the disk.
    std::int32_t commit(std::function<std::int32_t(KeyStore&)> change);
    void save_batch(const std::vector<PendingChange*>& batch);
    // KMI_ERR_DISK_FULL or KMI_ERR_STORAGE, as the writer's last failure was.
    std::int32_t storage_error() const;

    // Guards m_unlocked and the data key; held only to read or change them, never across
    // a password hash or a write to the disk, so a probe is never kept waiting. It may be
    // held while taking m_readMutex, never the other way round.
    mutable std::mutex m_stateMutex;
    // Guards m_store, the reading connection.
    mutable std::mutex m_readMutex;
    mutable KeyStore m_store;
    // Only the thread writing a batch uses it.
    KeyStore m_writer;
    ServiceOptions m_options;
    TrustJudge m_trust;
    // A successful login unlocks the service until it is locked or idle too long.
    bool m_unlocked = false;
    // Held only while unlocked.
    std::unique_ptr<SecretBuffer> m_dataKey;
    std::int64_t m_lastUse = 0;
    std::condition_variable m_idleWake;
    bool m_stopping = false;
    std::thread m_idleWatch;
    // Changes waiting for the disk, and whether a thread is writing them.
    std::mutex m_commitMutex;
    std::condition_variable m_committed;
    std::vector<PendingChange*> m_pending;
    bool m_committing = false;
    // Each Argon2id computation takes 64 MiB and a core: no more at once than there are
    // cores, however many clients log in.
    HashSlots m_hashSlots;

    // The password last found right, as a keyed BLAKE2b under a key of this process only
    // (locked, guarded memory), with the hash it was checked against. Repeating the right
    // password costs microseconds; any other guess still costs a whole Argon2id.
    struct Remembered;
    std::mutex m_rememberedMutex;
    Remembered* m_remembered = nullptr;
    std::string m_rememberedHash;
};

} // namespace vorn::keymgr
