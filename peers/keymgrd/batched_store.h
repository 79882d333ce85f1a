// The key manager's store as the service uses it: look-ups and listings through one
// connection, changes through another, so a listing sees only what is on disk. Changes
// that arrive while a batch is being written go into the next one together, each applied
// in turn and confirmed only once its batch is on disk and counted beside the database
// (confirmed_changes.h). The count is written while the next batch is made, and one write
// counts every batch committed meanwhile, so it costs an import no time of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "key_store.h"

namespace vorn::keymgr {

class BatchedStore {
public:
    // entriesChanged is called with the writer once a transaction that touched entries
    // has committed (before its changes are confirmed), when the reading connection sees
    // them (KeyStore::touched).
    using Touched = std::function<void(const KeyStore&)>;
    BatchedStore(KeyStore reader, KeyStore writer, Touched entriesChanged = {});

    // Runs look with the reading connection, held meanwhile.
    template <class Look> auto read(Look&& look) {
        std::lock_guard reading(m_readMutex);
        return look(m_reader);
    }

    // What is known of damage to the store as a whole (KeyStore::damage_notice), fixed
    // once it is open.
    const std::string& damage_notice() const { return m_writer.damage_notice(); }

    using Change = std::function<std::int32_t(KeyStore&)>;
    // Applies change in the writer's transaction, in turn with every other change that
    // waits meanwhile, and confirms it once the transaction is on disk. change returns a
    // kmi_err; only KMI_OK goes on to the disk.
    std::int32_t commit(Change change);
    // The same for several changes at once, which go into the same transaction, each
    // applied and kept or undone on its own; their statuses in order.
    std::vector<std::int32_t> commit_all(std::vector<Change> changes);

private:
    struct PendingChange {
        Change apply;
        std::int32_t status = 0;
        bool done = false;
    };
    // Applies and commits the batch; the count of changes the database then holds, 0 when
    // nothing was committed.
    std::int64_t save_batch(const std::vector<PendingChange*>& batch);
    // KMI_ERR_DISK_FULL or KMI_ERR_STORAGE, as the writer's last failure was.
    std::int32_t storage_error() const;

    const Touched m_entriesChanged;
    std::mutex m_readMutex;
    KeyStore m_reader;
    // Only the thread writing a batch uses it.
    KeyStore m_writer;
    std::mutex m_commitMutex;
    std::condition_variable m_committed;
    std::vector<PendingChange*> m_pending;
    bool m_committing = false;
    // Committed, waiting for the count beside the database to cover them.
    std::vector<PendingChange*> m_uncounted;
    std::int64_t m_uncountedUpTo = 0;
    bool m_counting = false;
};

} // namespace vorn::keymgr
