// The key manager's operations: answers one request body with one reply, on the session
// (unlock, idle lock) and the store (with its commit batcher). Called from every
// connection's thread at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batched_store.h"
#include "certificate_trust.h"
#include "entry_import.h"
#include "key_crypto.h"
#include "key_store.h"
#include "keymgr_wire.h"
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
    void answer(Received how, const std::vector<std::uint8_t>& body, Writer& reply);
    // The trust anchors are read anew at their next use (the system's trust store changed).
    void reload_trust_anchors() { m_trust.reload(); }

private:
    std::int32_t login(const Request& request);
    std::int32_t password_set(const Request& request);
    std::int32_t cert_edit(const Request& request);
    void cert_page(const Request& request, Writer& reply);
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
    std::string served_verdict(const Entry& entry, const SecretBuffer& key,
                               const TrustAnchors& anchors, const std::string& epoch,
                               std::vector<std::pair<const Entry*, KeptVerdict>>& judged);
    void keep_verdicts(const std::vector<std::pair<const Entry*, KeptVerdict>>& judged);
    void probe(Writer& reply);
    void answer_entry(const Request& request, Writer& reply);
    void key_create(const Request& request, Writer& reply);
    void entry_add(const Request& request, Writer& reply);
    // The entry's TRUST judged (a certificate's) and the entry sealed under the data key,
    // with the verdict to keep; false when the key manager locked meanwhile.
    bool judge_and_seal(Entry& entry, const Imported& imported, std::optional<KeptVerdict>& kept);
    void entry_export(const Request& request, Writer& reply);
    std::int32_t entry_remove(const Request& request);
    void shared_secret(const Request& request, Writer& reply);
    // engine_service.cpp: for the packet service.
    void answer_engine(const Request& request, Writer& reply);
    void engine_key(const Request& request, Writer& reply);
    void engine_entries(const Request& request, Writer& reply);
    std::optional<Entry> engine_key_entry(const NameRecord& named);
    // The data key for a login or a password change: a copy of the one held, else
    // unwrapped with the password (or a new one, created set, for a store that has none
    // yet). A kmi_err.
    std::int32_t data_key_for(std::string_view password, std::unique_ptr<SecretBuffer>& key,
                              bool& created);
    // Sealed entries that fail their check, to the log.
    void report_damaged();
    std::string password_hash();

    ServiceOptions m_options;
    Sessions m_sessions;
    BatchedStore m_store;
    TrustJudge m_trust;
};

} // namespace vorn::keymgr
