// The key manager's operations on stored entries: keyCreate, entryAdd, entryAddBatch, entryExport,
// entryRemove, certEdit, certPage, lock, and the shared-secret seam the tests use. Called
// from every connection's thread at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "batched_store.h"
#include "entry_import.h"
#include "kept_verdicts.h"
#include "key_crypto.h"
#include "key_store.h"
#include "keymgr_wire.h"
#include "sessions.h"

namespace vorn::keymgr {

class EntryOperations {
public:
    // trustDirectory: where anchors go, said when a certification authority is stored.
    // sharedSecretSeam: sharedSecret is answered (for tests only).
    EntryOperations(Sessions& sessions, BatchedStore& store, KeptVerdicts& verdicts,
                    std::string trustDirectory, bool sharedSecretSeam)
        : m_sessions(sessions), m_store(store), m_verdicts(verdicts),
          m_trustDirectory(std::move(trustDirectory)), m_sharedSecretSeam(sharedSecretSeam) {}

    // lock, keyCreate, entryAdd, entryAddBatch, entryExport, entryRemove and sharedSecret.
    void answer(const Request& request, Writer& reply);
    // certEdit; a kmi_err.
    std::int32_t edit(const Request& request);
    // certPage.
    void page(const Request& request, Writer& reply);
    // Sealed entries that fail their check, to the log.
    void report_damaged();

private:
    void key_create(const Request& request, Writer& reply);
    struct PreparedAddition;
    // entryAdd and entryAddBatch: each addition prepared in this thread, then all of them
    // written together.
    void entry_add(const Request& request, Writer& reply);
    bool prepare(const AdditionRequest& request, PreparedAddition& prepared);
    std::int32_t store(PreparedAddition& prepared, KeyStore& changed);
    // The entry's TRUST judged (a certificate's) and the entry sealed under the data key,
    // with the verdict to keep; false when the key manager locked meanwhile.
    bool judge_and_seal(Entry& entry, Imported& imported, std::optional<KeptVerdict>& kept);
    void entry_export(const Request& request, Writer& reply);
    std::int32_t entry_remove(const Request& request);
    void shared_secret(const Request& request, Writer& reply);

    Sessions& m_sessions;
    BatchedStore& m_store;
    KeptVerdicts& m_verdicts;
    const std::string m_trustDirectory;
    const bool m_sharedSecretSeam;
};

} // namespace vorn::keymgr
