#include "batched_store.h"

#include <cstdio>
#include <utility>

#include "crash_point.h"
#include "keymgr_codes.h"

namespace vorn::keymgr {

BatchedStore::BatchedStore(KeyStore reader, KeyStore writer, Touched entriesChanged)
    : m_entriesChanged(std::move(entriesChanged)), m_reader(std::move(reader)),
      m_writer(std::move(writer)) {}

std::int32_t BatchedStore::commit(Change change) {
    std::vector<Change> changes;
    changes.push_back(std::move(change));
    return commit_all(std::move(changes)).front();
}

// A change takes effect only once it is on disk; one that cannot be saved is dropped.
std::vector<std::int32_t> BatchedStore::commit_all(std::vector<Change> changes) {
    std::vector<PendingChange> mine(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        mine[i].apply = std::move(changes[i]);
    }
    // All of them are pending together, so the save that takes one takes every one.
    const auto done = [&] { return mine.empty() || mine.back().done; };
    std::unique_lock lock(m_commitMutex);
    for (PendingChange& pending : mine) {
        m_pending.push_back(&pending);
    }
    // One thread at a time writes the database, and one the count beside it; changes that
    // arrive meanwhile go into the next save together, each applied in turn. Any waiting
    // thread takes up either work, its own changes' or others'.
    for (;;) {
        if (done()) {
            break;
        }
        if (!m_committing && !m_pending.empty()) {
            m_committing = true;
            std::vector<PendingChange*> batch;
            batch.swap(m_pending);
            lock.unlock();
            const std::int64_t count = save_batch(batch);
            lock.lock();
            for (PendingChange* pending : batch) {
                pending->done = count == 0;
            }
            if (count > 0) {
                m_uncounted.insert(m_uncounted.end(), batch.begin(), batch.end());
                m_uncountedUpTo = count;
            }
            m_committing = false;
            m_committed.notify_all();
        } else if (!m_counting && !m_uncounted.empty()) {
            m_counting = true;
            std::vector<PendingChange*> counted;
            counted.swap(m_uncounted);
            const std::int64_t count = m_uncountedUpTo;
            lock.unlock();
            m_writer.record_confirmed(count);
            lock.lock();
            for (PendingChange* pending : counted) {
                pending->done = true;
            }
            m_counting = false;
            m_committed.notify_all();
        } else {
            m_committed.wait(lock);
        }
    }
    std::vector<std::int32_t> statuses;
    statuses.reserve(mine.size());
    for (const PendingChange& pending : mine) {
        statuses.push_back(pending.status);
    }
    return statuses;
}

std::int32_t BatchedStore::storage_error() const {
    return m_writer.failure() == StoreFailure::full ? KMI_ERR_DISK_FULL : KMI_ERR_STORAGE;
}

// Applies each change in order in one transaction; a refused one is undone alone. None is
// confirmed before the transaction is on disk, and none at all when it does not get there.
std::int64_t BatchedStore::save_batch(const std::vector<PendingChange*>& batch) {
    m_writer.clear_failure();
    if (!m_writer.begin()) {
        std::fprintf(stderr, "keymgrd: %s\n", m_writer.failure_text().c_str());
        for (PendingChange* pending : batch) {
            pending->status = storage_error();
        }
        return 0;
    }
    bool anyChange = false;
    for (PendingChange* pending : batch) {
        m_writer.clear_failure();
        pending->status = m_writer.mark() ? pending->apply(m_writer) : KMI_ERR_STORAGE;
        if (pending->status == KMI_ERR_STORAGE) {
            pending->status = storage_error();
        }
        const bool kept = pending->status == KMI_OK && m_writer.drop_mark();
        if (!kept && pending->status == KMI_OK) {
            pending->status = storage_error();
        }
        if (!kept) {
            m_writer.back_to_mark();
        }
        anyChange = anyChange || kept;
    }
    crash_point("applied");
    if (!anyChange) {
        m_writer.rollback();
        return 0;
    }
    m_writer.clear_failure();
    std::int64_t count = 0;
    if (!m_writer.commit_counted(count)) {
        std::fprintf(stderr, "keymgrd: %s\n", m_writer.failure_text().c_str());
        m_writer.rollback();
        for (PendingChange* pending : batch) {
            if (pending->status == KMI_OK) {
                pending->status = storage_error();
            }
        }
        return 0;
    }
    crash_point("committed");
    if ((!m_writer.touched().empty() || m_writer.touched_all()) && m_entriesChanged) {
        m_entriesChanged(m_writer);
    }
    return count;
}

} // namespace vorn::keymgr
