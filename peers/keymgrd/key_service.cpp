#include "key_service.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include <sodium.h>

#include "tolvak32.h"

namespace vorn::keymgr {

namespace {

std::ptrdiff_t hash_slot_count() {
    return std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 1, 64);
}

// The bytes of one listed attribute on the wire: three fields.
std::size_t listed_size(const Attribute& attribute) {
    return 3 * 2 + kNameRecordBytes + attribute.name.size() + attribute.value.size();
}

} // namespace

struct KeyService::Remembered {
    unsigned char key[crypto_generichash_KEYBYTES];
    unsigned char digest[crypto_generichash_BYTES];
    bool valid;
};

KeyService::KeyService(KeyStore store)
    : m_store(std::move(store)), m_hashSlots(hash_slot_count()),
      m_remembered(static_cast<Remembered*>(sodium_malloc(sizeof(Remembered)))) {
    if (m_remembered != nullptr) {
        randombytes_buf(m_remembered->key, sizeof m_remembered->key);
        m_remembered->valid = false;
    }
}

KeyService::~KeyService() {
    sodium_free(m_remembered);
}

bool KeyService::is_remembered(const std::string& hash, std::string_view password) {
    std::lock_guard lock(m_rememberedMutex);
    if (m_remembered == nullptr || !m_remembered->valid || m_rememberedHash != hash) {
        return false;
    }
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest,
                       reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                       m_remembered->key, sizeof m_remembered->key);
    bool same = sodium_memcmp(digest, m_remembered->digest, sizeof digest) == 0;
    sodium_memzero(digest, sizeof digest);
    return same;
}

void KeyService::remember(const std::string& hash, std::string_view password) {
    std::lock_guard lock(m_rememberedMutex);
    if (m_remembered == nullptr) {
        return;
    }
    crypto_generichash(m_remembered->digest, sizeof m_remembered->digest,
                       reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                       m_remembered->key, sizeof m_remembered->key);
    m_remembered->valid = true;
    m_rememberedHash = hash;
}

void KeyService::answer(Received how, const std::vector<std::uint8_t>& body, Writer& reply) {
    Request request;
    if (how != Received::frame || !decode_request(body.data(), body.size(), request)) {
        reply.i32(KMI_ERR_PROTOCOL);
        return;
    }
    switch (request.op) {
    case Op::probe:
        probe(reply);
        return;
    case Op::login:
        reply.i32(login(request));
        return;
    case Op::passwordSet:
        reply.i32(password_set(request));
        return;
    case Op::certEdit:
        reply.i32(cert_edit(request));
        return;
    case Op::certList:
        cert_list(request, reply);
        return;
    }
    reply.i32(KMI_ERR_PROTOCOL);
}

void KeyService::probe(Writer& reply) {
    std::lock_guard lock(m_stateMutex);
    kmk_state keys = !m_store.has_password() ? KMK_STATE_NO_PASSWORD
                     : m_unlocked            ? KMK_STATE_UNLOCKED
                                             : KMK_STATE_LOCKED;
    reply.i32(KMI_OK);
    reply.i32(KMI_STATE_WORKING);
    reply.i32(keys);
}

std::string KeyService::password_hash() const {
    std::lock_guard lock(m_stateMutex);
    return m_store.password_hash();
}

KeyService::Verdict KeyService::verify(const std::string& hash, std::string_view password) {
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
        if (!slot.held()) {
            return Verdict::busy;
        }
        right = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
    }
    if (right) {
        remember(hash, password);
    }
    return right ? Verdict::right : Verdict::wrong;
}

std::int32_t KeyService::login(const Request& request) {
    const std::string hash = password_hash();
    if (Verdict verdict = verify(hash, request.password); verdict != Verdict::right) {
        return verdict == Verdict::busy ? KMI_ERR_BUSY : KMI_ERR_REFUSED;
    }
    std::lock_guard lock(m_stateMutex);
    // The password may have changed while it was being checked.
    if (m_store.password_hash() != hash) {
        return KMI_ERR_REFUSED;
    }
    m_unlocked = true;
    return KMI_OK;
}

std::int32_t KeyService::password_set(const Request& request) {
    const std::string hash = password_hash();
    // Setting the first password needs an empty old one; changing it needs the right one.
    Verdict old = hash.empty() ? (request.oldPassword.empty() ? Verdict::right : Verdict::wrong)
                  : request.oldPassword.empty() ? Verdict::wrong
                                                : verify(hash, request.oldPassword);
    if (old == Verdict::busy) {
        return KMI_ERR_BUSY;
    }
    if (request.password.empty() || old != Verdict::right) {
        return KMI_ERR_REFUSED;
    }
    char newHash[crypto_pwhash_STRBYTES];
    {
        HashSlot slot(m_hashSlots);
        if (!slot.held()) {
            return KMI_ERR_BUSY;
        }
        if (crypto_pwhash_str_alg(newHash, request.password.data(), request.password.size(),
                                  crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                  crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                  crypto_pwhash_ALG_ARGON2ID13) != 0) {
            return KMI_ERR_STORAGE;
        }
    }
    return commit([&](KeyStore& changed) -> std::int32_t {
        // Another change of the password came first: this one was checked against a
        // password that no longer holds.
        if (changed.password_hash() != hash) {
            return KMI_ERR_REFUSED;
        }
        changed.set_password_hash(newHash);
        return KMI_OK;
    });
}

// A change takes effect only once it is on disk; one that cannot be saved is dropped.
std::int32_t KeyService::commit(std::function<std::int32_t(KeyStore&)> change) {
    PendingChange mine{std::move(change)};
    std::unique_lock lock(m_commitMutex);
    m_pending.push_back(&mine);
    // One thread at a time writes the file; changes that arrive meanwhile go into its next
    // save together, each applied in turn.
    m_committed.wait(lock, [&] { return mine.done || !m_committing; });
    if (mine.done) {
        return mine.status;
    }
    m_committing = true;
    std::vector<PendingChange*> batch;
    batch.swap(m_pending);
    lock.unlock();
    save_batch(batch);
    lock.lock();
    for (PendingChange* pending : batch) {
        pending->done = true;
    }
    m_committing = false;
    m_committed.notify_all();
    return mine.status;
}

// Applies each change in order to a copy of the store; a refused one leaves the copy as
// it was. The copy becomes the store only once it is on disk, so none is confirmed before.
void KeyService::save_batch(const std::vector<PendingChange*>& batch) {
    KeyStore changed = [&] {
        std::lock_guard lock(m_stateMutex);
        return m_store;
    }();
    bool anyChange = false;
    for (PendingChange* pending : batch) {
        pending->status = pending->apply(changed);
        anyChange = anyChange || pending->status == KMI_OK;
    }
    if (!anyChange) {
        return;
    }
    std::string error;
    if (!changed.save(error)) {
        std::fprintf(stderr, "keymgrd: %s\n", error.c_str());
        for (PendingChange* pending : batch) {
            if (pending->status == KMI_OK) {
                pending->status = KMI_ERR_STORAGE;
            }
        }
        return;
    }
    std::lock_guard lock(m_stateMutex);
    m_store = std::move(changed);
}

std::int32_t KeyService::cert_edit(const Request& request) {
    if (request.attributeType != VORN_ATTR_TEXT) {
        return KMI_ERR_PROTOCOL;
    }
    {
        std::lock_guard lock(m_stateMutex);
        if (!m_unlocked) {
            return KMI_ERR_LOCKED;
        }
    }
    return commit([&](KeyStore& changed) -> std::int32_t {
        return changed.set_attribute(request.record.nsid, request.record.node, request.name,
                                     request.value)
                   ? KMI_OK
                   : KMI_ERR_REFUSED;
    });
}

// The attributes from index request.first on, as many as fit in one reply.
void KeyService::cert_list(const Request& request, Writer& reply) {
    std::lock_guard lock(m_stateMutex);
    if (!m_unlocked) {
        reply.i32(KMI_ERR_LOCKED);
        return;
    }
    struct Listed {
        const Certificate* certificate;
        const Attribute* attribute;
    };
    std::vector<Listed> listed;
    std::size_t room = reply.room() - 8; // status and cursor
    std::size_t index = 0;
    bool more = false;
    for (const Certificate& certificate : m_store.certificates()) {
        for (const Attribute& attribute : certificate.attributes) {
            if (index++ < static_cast<std::size_t>(request.first)) {
                continue;
            }
            if (listed_size(attribute) > room) {
                more = true;
                break;
            }
            room -= listed_size(attribute);
            listed.push_back({&certificate, &attribute});
        }
        if (more) {
            break;
        }
    }
    reply.i32(KMI_OK);
    reply.i32(more ? static_cast<std::int32_t>(request.first + listed.size()) : -1);
    for (const Listed& entry : listed) {
        reply.field(encode_name_record({entry.certificate->nsid, entry.certificate->node}));
        reply.field(entry.attribute->name);
        reply.field(entry.attribute->value);
    }
}

} // namespace vorn::keymgr
