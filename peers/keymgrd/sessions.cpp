/*
 * Keeps whether the session is unlocked and the data key under m_mutex, and locks after an idle
 * time through a watcher thread. Each public method takes m_mutex and then calls a *_held helper,
 * which expects that lock to be held already. lock_held also takes m_rememberedMutex inside
 * m_mutex, never the other way round. verify runs Argon2id only in a slot from m_hashSlots, and
 * after a success it keeps a keyed digest, so repeating the same password against the same hash
 * skips the slot.
 */
#include "sessions.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include <sodium.h>

#include "keymgr_wire.h"

namespace vorn::keymgr {

namespace {

// hardware_concurrency() returns 0 when unknown, so that case gets 1 slot; a machine reporting 128
// gets 64.
std::ptrdiff_t hash_slot_count() {
    return std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 1, 64);
}

} // namespace

Sessions::Remembered::Remembered()
    : key(crypto_generichash_KEYBYTES), digest(crypto_generichash_BYTES) {
    // When the secret allocation fails, ok() stays false, and is_remembered and remember do
    // nothing, so every login costs a full Argon2id.
    if (key.ok()) {
        randombytes_buf(key.data(), key.size());
    }
}

Sessions::Sessions(int idleLockSeconds, std::function<void()> changed)
    : m_idleLockSeconds(idleLockSeconds), m_changed(std::move(changed)),
      m_hashSlots(hash_slot_count()) {
    // Only a positive idle time starts the watcher. The thread starts in the body, after every
    // member it reads has been built.
    if (m_idleLockSeconds > 0) {
        m_idleWatch = std::thread([this] { watch_idle(); });
    }
}

Sessions::~Sessions() {
    {
        std::lock_guard lock(m_mutex);
        // Set under m_mutex so the watcher cannot miss it between its check of m_stopping and its
        // wait.
        m_stopping = true;
        m_idleWake.notify_all();
    }
    // Joined after the lock is released, because the watcher needs m_mutex to see m_stopping and
    // return.
    if (m_idleWatch.joinable()) {
        m_idleWatch.join();
    }
}

void Sessions::lock_held() {
    // changed is called only on a real transition, so locking an already locked session reports
    // nothing.
    if (m_unlocked && m_changed) {
        m_changed();
    }
    m_unlocked = false;
    // The digest is wiped too, so after a lock even the last right password needs a full Argon2id
    // again.
    m_dataKey.reset();
    std::lock_guard lock(m_rememberedMutex);
    if (m_remembered.ok()) {
        sodium_memzero(m_remembered.digest.data(), m_remembered.digest.size());
        m_remembered.valid = false;
    }
}

bool Sessions::unlocked_quietly_held() {
    const std::int64_t now = now_ms();
    // With a 300 s idle time, last use at 1000 ms and now at 301000 ms, the gap is exactly 300000
    // ms and the session locks.
    if (m_unlocked && m_idleLockSeconds > 0 &&
        now - m_lastUse >= static_cast<std::int64_t>(m_idleLockSeconds) * 1000) {
        lock_held();
    }
    return m_unlocked;
}

bool Sessions::use_held() {
    // Only a session still unlocked after the idle check moves m_lastUse, so a locked session
    // stays locked.
    if (unlocked_quietly_held()) {
        m_lastUse = now_ms();
    }
    return m_unlocked;
}

bool Sessions::unlocked(bool asUse) {
    std::lock_guard lock(m_mutex);
    return asUse ? use_held() : unlocked_quietly_held();
}

bool Sessions::unlocked_as_set() {
    std::lock_guard lock(m_mutex);
    return m_unlocked;
}

void Sessions::lock() {
    std::lock_guard lock(m_mutex);
    lock_held();
}

Sessions::Unlocked Sessions::unlock(std::unique_ptr<SecretBuffer> key,
                                    const std::function<bool()>& stillRight) {
    std::lock_guard lock(m_mutex);
    // stillRight runs under m_mutex, so no lock or unlock can happen between its answer and the
    // change below.
    if (!stillRight()) {
        return Unlocked::refused;
    }
    Unlocked result = Unlocked::already;
    // When a key is already held, the new key is dropped here on return, but the idle clock is
    // still restarted.
    if (!m_unlocked || m_dataKey == nullptr) {
        m_dataKey = std::move(key);
        result = Unlocked::unlocked;
        if (m_changed) {
            m_changed();
        }
    }
    m_unlocked = true;
    m_lastUse = now_ms();
    // Wakes the watcher, either from its untimed wait while locked or to work out a new deadline.
    m_idleWake.notify_all();
    return result;
}

std::unique_ptr<SecretBuffer> Sessions::data_key_copy(bool asUse) {
    std::lock_guard lock(m_mutex);
    if (!(asUse ? use_held() : unlocked_quietly_held()) || m_dataKey == nullptr) {
        return nullptr;
    }
    // Allocation failure gives nullptr, the same answer as being locked.
    auto key = std::make_unique<SecretBuffer>(m_dataKey->size());
    if (!key->ok()) {
        return nullptr;
    }
    std::memcpy(key->data(), m_dataKey->data(), key->size());
    return key;
}

bool Sessions::copy_held_key(SecretBuffer& key) {
    std::lock_guard lock(m_mutex);
    // No idle check is made here, and the target buffer must match the held key's size exactly.
    if (!m_unlocked || m_dataKey == nullptr || key.size() != m_dataKey->size()) {
        return false;
    }
    std::memcpy(key.data(), m_dataKey->data(), key.size());
    return true;
}

bool Sessions::with_data_key(bool asUse, const std::function<void(const SecretBuffer&)>& use) {
    std::lock_guard lock(m_mutex);
    if (!(asUse ? use_held() : unlocked_quietly_held()) || m_dataKey == nullptr) {
        return false;
    }
    // use runs while m_mutex is held, so it must not call back into this object, whose mutex is
    // not recursive.
    use(*m_dataKey);
    return true;
}

void Sessions::watch_idle() {
    std::unique_lock lock(m_mutex);
    const std::int64_t idle = static_cast<std::int64_t>(m_idleLockSeconds) * 1000;
    while (!m_stopping) {
        if (!m_unlocked) {
            m_idleWake.wait(lock);
            continue;
        }
        // With a 60 s idle time, m_lastUse at 10000 ms and now at 40000 ms, 30000 ms are left. The
        // loop recomputes this after each wake, because a request may have moved m_lastUse.
        std::int64_t left = m_lastUse + idle - now_ms();
        if (left <= 0) {
            lock_held();
            std::fprintf(stderr, "keymgrd: locked after %d s without a request\n",
                         m_idleLockSeconds);
            continue;
        }
        m_idleWake.wait_for(lock, std::chrono::milliseconds(left));
    }
}

bool Sessions::is_remembered(const std::string& hash, std::string_view password) {
    std::lock_guard lock(m_rememberedMutex);
    // The stored hash must match too, so a new password hash makes the remembered digest useless.
    if (!m_remembered.ok() || !m_remembered.valid || m_rememberedHash != hash) {
        return false;
    }
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                       m_remembered.key.data(), m_remembered.key.size());
    bool same = sodium_memcmp(digest, m_remembered.digest.data(), sizeof digest) == 0;
    sodium_memzero(digest, sizeof digest);
    return same;
}

void Sessions::remember(const std::string& hash, std::string_view password) {
    std::lock_guard lock(m_rememberedMutex);
    if (!m_remembered.ok()) {
        return;
    }
    crypto_generichash(m_remembered.digest.data(), m_remembered.digest.size(),
                       reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                       m_remembered.key.data(), m_remembered.key.size());
    m_remembered.valid = true;
    m_rememberedHash = hash;
}

Sessions::Verdict Sessions::verify(const std::string& hash, std::string_view password) {
    // An empty hash means no password is set, so nothing can match.
    if (hash.empty()) {
        return Verdict::wrong;
    }
    if (is_remembered(hash, password)) {
        return Verdict::right;
    }
    bool right = false;
    {
        HashSlot slot(m_hashSlots);
        // Many logins with the right password at once: the first one to finish lets the
        // others through.
        if (is_remembered(hash, password)) {
            return Verdict::right;
        }
        // The second check comes first: a login that lost the race still succeeds when another one
        // has just remembered the password.
        if (!slot.held()) {
            return Verdict::busy;
        }
        right = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    }
    // The password is remembered after the slot is released, so the slot is free as soon as
    // Argon2id is done.
    if (right) {
        remember(hash, password);
    }
    return right ? Verdict::right : Verdict::wrong;
}

} // namespace vorn::keymgr
