#include "key_service.h"

#include <cstdio>
#include <utility>

#include <sodium.h>

#include "entry_lookup.h"
#include "hash_slots.h"
#include "keymgr_codes.h"

namespace vorn::keymgr {

KeyService::KeyService(KeyStore reader, KeyStore writer, ServiceOptions options)
    : m_options(std::move(options)),
      m_sessions(m_options.idleLockSeconds, [this] { m_generation.bump(); }),
      m_store(std::move(reader), std::move(writer),
              [this](const KeyStore& changed) {
                  m_generation.bump(changed.touched(), changed.touched_all());
              }),
      m_trust(m_options.trustDirectory, m_options.systemTrust, [this] { m_generation.bump(); }),
      m_verdicts(m_store, m_trust), m_entries(m_sessions, m_store, m_verdicts,
                                              m_options.trustDirectory, m_options.sharedSecretSeam),
      m_engine(m_sessions, m_store, m_verdicts, m_generation) {}

KeyService::~KeyService() = default;

void KeyService::answer(Received how, const Frame& body, Writer& reply) {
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
        reply.i32(m_entries.edit(request));
        return;
    case Op::certPage:
        m_entries.page(request, reply);
        return;
    case Op::engine:
        m_engine.answer(request, reply);
        return;
    case Op::entryGet:
    case Op::entryChain:
        answer_lookup(request, m_sessions, m_store, m_trust, reply);
        return;
    default:
        m_entries.answer(request, reply);
        return;
    }
}

void KeyService::probe(Writer& reply) {
    const bool password = m_store.read([](KeyStore& store) { return store.has_password(); });
    const kmk_state keys = !password                      ? KMK_STATE_NO_PASSWORD
                           : m_sessions.unlocked_as_set() ? KMK_STATE_UNLOCKED
                                                          : KMK_STATE_LOCKED;
    reply.i32(KMI_OK);
    reply.i32(KMI_STATE_WORKING);
    reply.i32(keys);
}

std::string KeyService::password_hash() {
    return m_store.read([](KeyStore& store) { return store.password_hash(); });
}

std::int32_t KeyService::login(const Request& request) {
    const std::string hash = password_hash();
    if (Sessions::Verdict verdict = m_sessions.verify(hash, request.password);
        verdict != Sessions::Verdict::right) {
        return verdict == Sessions::Verdict::busy ? KMI_ERR_BUSY : KMI_ERR_REFUSED;
    }
    std::unique_ptr<SecretBuffer> key;
    bool created = false;
    if (std::int32_t found = data_key_for(request.password, key, created); found != KMI_OK) {
        return found;
    }
    if (created) {
        // A store from before keys were kept gets its data key at its first login.
        WrappedKey wrapped;
        if (!wrap_data_key(*key, request.password, wrapped)) {
            return KMI_ERR_STORAGE;
        }
        std::int32_t saved = m_store.commit([&](KeyStore& changed) -> std::int32_t {
            if (changed.password_hash() != hash || !changed.wrapped_key().empty()) {
                return KMI_ERR_REFUSED;
            }
            return changed.set_wrapped_key(wrapped) ? KMI_OK : KMI_ERR_STORAGE;
        });
        if (saved != KMI_OK) {
            // A login at the same time gave the store its data key first: use that one.
            return saved == KMI_ERR_REFUSED && password_hash() == hash ? login(request) : saved;
        }
    }
    // The password may have changed while it was being checked.
    const Sessions::Unlocked unlocked =
        m_sessions.unlock(std::move(key), [&] { return password_hash() == hash; });
    if (unlocked == Sessions::Unlocked::refused) {
        return KMI_ERR_REFUSED;
    }
    if (unlocked == Sessions::Unlocked::unlocked) {
        m_entries.report_damaged();
    }
    return KMI_OK;
}

std::int32_t KeyService::data_key_for(std::string_view password, std::unique_ptr<SecretBuffer>& key,
                                      bool& created) {
    key = std::make_unique<SecretBuffer>(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    if (!key->ok()) {
        return KMI_ERR_STORAGE;
    }
    if (m_sessions.copy_held_key(*key)) {
        return KMI_OK;
    }
    const WrappedKey wrapped = m_store.read([](KeyStore& store) { return store.wrapped_key(); });
    if (wrapped.empty()) {
        created = true;
        return new_data_key(*key) ? KMI_OK : KMI_ERR_STORAGE;
    }
    HashSlot slot(m_sessions.hash_slots());
    if (!slot.held()) {
        return KMI_ERR_BUSY;
    }
    if (!unwrap_data_key(wrapped, password, *key)) {
        std::fprintf(stderr, "keymgrd: the wrapped data key failed its integrity check\n");
        return KMI_ERR_DAMAGED;
    }
    return KMI_OK;
}

std::int32_t KeyService::password_set(const Request& request) {
    const std::string hash = password_hash();
    const bool first = hash.empty();
    using Verdict = Sessions::Verdict;
    // Setting the first password needs an empty old one; changing it needs the right one.
    Verdict old = first ? (request.oldPassword.empty() ? Verdict::right : Verdict::wrong)
                  : request.oldPassword.empty() ? Verdict::wrong
                                                : m_sessions.verify(hash, request.oldPassword);
    if (old == Verdict::busy) {
        return KMI_ERR_BUSY;
    }
    if (request.password.empty() || old != Verdict::right) {
        return KMI_ERR_REFUSED;
    }
    // The data key stays; only its wrapping changes, in the same replace as the hash.
    std::unique_ptr<SecretBuffer> key;
    bool created = false;
    if (std::int32_t found = data_key_for(request.oldPassword, key, created); found != KMI_OK) {
        return found;
    }
    char newHash[crypto_pwhash_STRBYTES];
    WrappedKey wrapped;
    {
        HashSlot slot(m_sessions.hash_slots());
        if (!slot.held()) {
            return KMI_ERR_BUSY;
        }
        if (crypto_pwhash_str_alg(newHash, request.password.data(), request.password.size(),
                                  crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                  crypto_pwhash_MEMLIMIT_INTERACTIVE,
                                  crypto_pwhash_ALG_ARGON2ID13) != 0 ||
            !wrap_data_key(*key, request.password, wrapped)) {
            return KMI_ERR_STORAGE;
        }
    }
    std::int32_t result = m_store.commit([&](KeyStore& changed) -> std::int32_t {
        // Another change of the password came first: this one was checked against a
        // password that no longer holds.
        if (changed.password_hash() != hash) {
            return KMI_ERR_REFUSED;
        }
        return changed.set_password_hash(newHash) && changed.set_wrapped_key(wrapped)
                   ? KMI_OK
                   : KMI_ERR_STORAGE;
    });
    if (result == KMI_OK && first) {
        // As a key agent does: whoever just set the first password is logged in with it.
        m_sessions.unlock(std::move(key), [] { return true; });
    }
    return result;
}

} // namespace vorn::keymgr
