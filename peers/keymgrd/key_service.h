// The key manager's operations: answers one request body with one reply. Called from
// every connection's thread at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "key_store.h"
#include "keymgr_wire.h"

namespace vorn::keymgr {

class KeyService {
public:
    explicit KeyService(KeyStore store);

    // how is what arrived; anything but a whole, well-formed frame is answered with
    // KMI_ERR_PROTOCOL.
    void answer(Received how, const std::vector<std::uint8_t>& body, Writer& reply);

private:
    std::int32_t login(const Request& request);
    std::int32_t password_set(const Request& request);
    std::int32_t cert_edit(const Request& request);
    void cert_list(const Request& request, Writer& reply);
    void probe(Writer& reply);
    std::string password_hash() const;
    // Argon2id against hash, in one of the verification slots.
    bool verify(const std::string& hash, std::string_view password);
    // Applies change to a copy of the store, saves it and makes it current; one change at
    // a time. change returns a kmi_err; KMI_OK goes on to the disk.
    template <typename Change> std::int32_t commit(Change change);

    // Guards m_store and m_unlocked; held only to read or swap them, never across a
    // password hash or a write to the disk, so a probe is never kept waiting.
    mutable std::mutex m_stateMutex;
    KeyStore m_store;
    // A successful login unlocks the service until it stops.
    bool m_unlocked = false;
    // Changes are applied one at a time, from the copy to the disk.
    std::mutex m_commitMutex;
    // Each Argon2id computation takes 64 MiB and a core: no more at once than there are
    // cores, however many clients log in.
    std::counting_semaphore<64> m_hashSlots;
};

} // namespace vorn::keymgr
