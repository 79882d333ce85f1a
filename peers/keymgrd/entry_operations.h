// The key manager's operations on stored entries: keyCreate, entryAdd, entryAddBatch,
// entryExport, entryRemove, certEdit, certPage, and the shared-secret seam the tests use.
// Each is answered only while unlocked: the service's dispatch (key_service.h) refuses it
// while locked and gives it the data key. Called from every connection's thread at once.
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

namespace vorn::keymgr {

class EntryOperations {
public:
    // trustDirectory: where anchors go, said when a certification authority is stored.
    EntryOperations(BatchedStore& store, KeptVerdicts& verdicts, std::string trustDirectory)
        : m_store(store), m_verdicts(verdicts), m_trustDirectory(std::move(trustDirectory)) {}

    void key_create(const Request& request, const SecretBuffer& key, Writer& reply);
    // entryAdd and entryAddBatch: each addition prepared in this thread, then all of them
    // written together.
    void entry_add(const Request& request, const SecretBuffer& key, Writer& reply);
    void entry_export(const Request& request, const SecretBuffer& key, Writer& reply);
    // A kmi_err.
    std::int32_t entry_remove(const Request& request);
    // certEdit, of a text attribute; a kmi_err.
    std::int32_t edit(const Request& request);
    // certPage.
    void page(const Request& request, const SecretBuffer& key, Writer& reply);
    void shared_secret(const Request& request, const SecretBuffer& key, Writer& reply);
    // Sealed entries that fail their check under key, to the log.
    void report_damaged(const SecretBuffer& key);

private:
    struct PreparedAddition;
    bool prepare(const AdditionRequest& request, const SecretBuffer& key,
                 PreparedAddition& prepared);
    std::int32_t store(PreparedAddition& prepared, KeyStore& changed);
    // The entry's TRUST judged (a certificate's) and the entry sealed under the data key,
    // with the verdict to keep; false when it could not be sealed.
    bool judge_and_seal(const SecretBuffer& key, Entry& entry, Imported& imported,
                        std::optional<KeptVerdict>& kept);

    BatchedStore& m_store;
    KeptVerdicts& m_verdicts;
    const std::string m_trustDirectory;
};

} // namespace vorn::keymgr
