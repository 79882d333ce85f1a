// The key manager's session: whether it is unlocked, the data key while it is, the idle
// lock, and the checking of passwords (Argon2id in a bounded number of slots, the password
// last found right recognised without one). Called from every connection's thread at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "hash_slots.h"
#include "key_crypto.h"

namespace vorn::keymgr {

class Sessions {
public:
    // Unlocked this long without a request, the session locks (0: never). changed is
    // called at every lock and unlock, the session held meanwhile.
    explicit Sessions(int idleLockSeconds, std::function<void()> changed = {});
    ~Sessions();
    Sessions(const Sessions&) = delete;
    Sessions& operator=(const Sessions&) = delete;

    // Whether unlocked, locking first when the idle time has passed; asUse: the request
    // counts as use for the idle lock.
    bool unlocked(bool asUse);
    // Whether unlocked as last set, without looking at the idle time.
    bool unlocked_as_set();
    // Locking: key material is wiped.
    void lock();
    // Unlocks with key unless stillRight() (asked with the session held) says the password
    // changed meanwhile; a data key held already stays. True when it was locked before.
    enum class Unlocked { refused, unlocked, already };
    Unlocked unlock(std::unique_ptr<SecretBuffer> key, const std::function<bool()>& stillRight);
    // A copy of the data key while unlocked, else nothing; asUse as for unlocked().
    std::unique_ptr<SecretBuffer> data_key_copy(bool asUse);
    // The data key into key while unlocked as last set; false when locked.
    bool copy_held_key(SecretBuffer& key);
    // Runs use with the data key while unlocked (asUse as for unlocked()), the session held
    // meanwhile so it cannot lock; false, without running it, when locked.
    bool with_data_key(bool asUse, const std::function<void(const SecretBuffer&)>& use);

    // Argon2id against hash, in one of the verification slots; the password last found
    // right is recognised without it. Busy: no slot came free in time for the client to
    // hear the verdict.
    enum class Verdict { right, wrong, busy };
    Verdict verify(const std::string& hash, std::string_view password);
    // Each Argon2id computation takes 64 MiB and a core: no more at once than there are
    // cores, however many clients log in.
    HashSlots& hash_slots() { return m_hashSlots; }

private:
    void lock_held();
    bool use_held();
    bool unlocked_quietly_held();
    void watch_idle();
    bool is_remembered(const std::string& hash, std::string_view password);
    void remember(const std::string& hash, std::string_view password);

    const int m_idleLockSeconds;
    const std::function<void()> m_changed;
    // Guards m_unlocked and the data key; held only to read or change them, never across
    // a password hash or a write to the disk, so a probe is never kept waiting. It may be
    // held while the store is read, never the other way round.
    std::mutex m_mutex;
    // A successful login unlocks the session until it is locked or idle too long.
    bool m_unlocked = false;
    // Held only while unlocked.
    std::unique_ptr<SecretBuffer> m_dataKey;
    std::int64_t m_lastUse = 0;
    std::condition_variable m_idleWake;
    bool m_stopping = false;
    std::thread m_idleWatch;
    HashSlots m_hashSlots;

    // The password last found right, as a keyed BLAKE2b under a key of this process only
    // (both in memory for secrets), with the hash it was checked against. Repeating the
    // right password costs microseconds; any other guess still costs a whole Argon2id.
    struct Remembered {
        Remembered();
        bool ok() const { return key.ok() && digest.ok(); }
        SecretBuffer key;
        SecretBuffer digest;
        bool valid = false;
    };
    std::mutex m_rememberedMutex;
    Remembered m_remembered;
    std::string m_rememberedHash;
};

} // namespace vorn::keymgr
