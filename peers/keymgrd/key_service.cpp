/*
 * Serves each decoded key-manager request through a table that pairs an operation and engine step
 * with its access rule and handler. answer decodes the frame, finds the entry, checks its filter
 * and, for anything not always allowed, asks the sessions for a copy of the data key, refusing
 * when locked. login and password_set check the password under a limited number of Argon2id slots
 * and obtain the data key by unwrapping it, taking the copy the sessions already hold, or making
 * one for a store that has none. Every store write rechecks the password hash inside the commit,
 * so concurrent logins and changes cannot combine a key with a password that no longer matches.
 */
#include "key_service.h"

#include <cstdio>
#include <utility>

#include <sodium.h>

#include "entry_lookup.h"
#include "hash_slots.h"
#include "keymgr_codes.h"

namespace vorn::keymgr {

namespace {

// certEdit: only text attributes are kept.
bool text_attribute(const Request& request) {
    // Any other attribute type makes answer reply KMI_ERR_PROTOCOL before the lock is looked at.
    return request.attributeType == VORN_ATTR_TEXT;
}

} // namespace

// Each callback bumps the generation: the sessions when they lock on idle, the store after each
// commit with what it touched, and the trust anchors when they change.
KeyService::KeyService(KeyStore reader, KeyStore writer, ServiceOptions options)
    : m_options(std::move(options)),
      m_sessions(m_options.idleLockSeconds, [this] { m_generation.bump(); }),
      m_store(std::move(reader), std::move(writer),
              [this](const KeyStore& changed) {
                  m_generation.bump(changed.touched(), changed.touched_all());
              }),
      m_trust(m_options.trustDirectory, m_options.systemTrust, [this] { m_generation.bump(); }),
      m_verdicts(m_store, m_trust), m_entries(m_store, m_verdicts, m_options.trustDirectory),
      m_engine(m_store, m_verdicts, m_generation), m_served(served_operations()) {}

KeyService::~KeyService() = default;

// An always entry has no filter and only the handler that takes no key.
KeyService::Served KeyService::always(Op op, std::uint8_t step, Answer answer) {
    return Served{op, step, Access::always, nullptr, std::move(answer), {}};
}

// Only the keyed handler is set here; answer never calls it without a data key copy.
KeyService::Served KeyService::unlocked(Op op, std::uint8_t step, Access access,
                                        AnswerUnlocked answer, bool (*takes)(const Request&)) {
    return Served{op, step, access, takes, {}, std::move(answer)};
}

// The member pointer is bound to m_entries, so the table can hold EntryOperations methods
// alongside lambdas.
KeyService::AnswerUnlocked KeyService::by_entries(EntryHandler handler) {
    return [this, handler](const Request& request, const SecretBuffer& key, Writer& reply) {
        (m_entries.*handler)(request, key, reply);
    };
}

KeyService::AnswerUnlocked KeyService::by_engine(EngineHandler handler) {
    return [this, handler](const Request& request, const SecretBuffer& key, Writer& reply) {
        (m_engine.*handler)(request, key, reply);
    };
}

// Operations other than engine use step 0; engine ones differ by step, so each pair should appear
// at most once, since find_served takes the first match.
std::vector<KeyService::Served> KeyService::served_operations() {
    using Key = const SecretBuffer&;
    const Access people = Access::loggedIn;
    const Access packetService = Access::loggedInQuietly;
    std::vector<Served> served = {
        always(Op::probe, 0, [this](const Request&, Writer& reply) { probe(reply); }),
        always(Op::login, 0,
               [this](const Request& request, Writer& reply) { reply.i32(login(request)); }),
        always(Op::passwordSet, 0,
               [this](const Request& request, Writer& reply) { reply.i32(password_set(request)); }),
        always(Op::lock, 0,
               [this](const Request&, Writer& reply) {
                   m_sessions.lock();
                   reply.i32(KMI_OK);
               }),
        unlocked(
            Op::certEdit, 0, people,
            [this](const Request& request, Key, Writer& reply) {
                reply.i32(m_entries.edit(request));
            },
            text_attribute),
        unlocked(Op::certPage, 0, people, by_entries(&EntryOperations::page)),
        unlocked(Op::keyCreate, 0, people, by_entries(&EntryOperations::key_create)),
        unlocked(Op::entryAdd, 0, people, by_entries(&EntryOperations::entry_add)),
        unlocked(Op::entryAddBatch, 0, people, by_entries(&EntryOperations::entry_add)),
        unlocked(Op::entryExport, 0, people, by_entries(&EntryOperations::entry_export)),
        unlocked(Op::entryRemove, 0, people,
                 [this](const Request& request, Key, Writer& reply) {
                     reply.i32(m_entries.entry_remove(request));
                 }),
        unlocked(Op::entryGet, 0, people,
                 [this](const Request& request, Key key, Writer& reply) {
                     entry_get(request, m_store, m_trust, key, reply);
                 }),
        unlocked(Op::entryChain, 0, people,
                 [this](const Request& request, Key, Writer& reply) {
                     entry_chain(request, m_store, reply);
                 }),
        unlocked(Op::engine, kEngineKey, packetService, by_engine(&EngineOperations::engine_key)),
        unlocked(Op::engine, kEngineEntries, packetService,
                 by_engine(&EngineOperations::engine_entries)),
        unlocked(Op::engine, kEngineChanges, packetService,
                 by_engine(&EngineOperations::engine_changes)),
        // Answered while locked: the packet service learns of an unlock by it.
        always(Op::engine, kEngineWait,
               [this](const Request& request, Writer& reply) {
                   m_engine.engine_wait(request, reply);
               }),
    };
    // Only for tests, and only when the service was started with the seam enabled.
    if (m_options.sharedSecretSeam) {
        served.push_back(
            unlocked(Op::sharedSecret, 0, people, by_entries(&EntryOperations::shared_secret)));
    }
    return served;
}

const KeyService::Served* KeyService::find_served(const Request& request) const {
    // A step carried by a non-engine request is ignored, so it always matches its table entry at
    // step 0.
    const std::uint8_t step = request.op == Op::engine ? request.engineStep : 0;
    for (const Served& each : m_served) {
        if (each.op == request.op && each.engineStep == step) {
            return &each;
        }
    }
    return nullptr;
}

void KeyService::answer(Received how, const Frame& body, Writer& reply) {
    Request request;
    // Anything but a whole frame that decodes gets the same protocol error as an unknown
    // operation.
    if (how != Received::frame || !decode_request(body.data(), body.size(), request)) {
        reply.i32(KMI_ERR_PROTOCOL);
        return;
    }
    const Served* served = find_served(request);
    if (served == nullptr || (served->takes != nullptr && !served->takes(request))) {
        reply.i32(KMI_ERR_PROTOCOL);
        return;
    }
    if (served->access == Access::always) {
        served->answer(request, reply);
        return;
    }
    // The one place the lock is looked at: locked (or idle too long), the request is
    // refused before anything else of it is looked at.
    const std::unique_ptr<SecretBuffer> key =
        m_sessions.data_key_copy(served->access == Access::loggedIn);
    // A locked reply says nothing about whether the request itself was valid beyond its operation
    // and filter.
    if (key == nullptr) {
        reply.i32(KMI_ERR_LOCKED);
        return;
    }
    served->answerUnlocked(request, *key, reply);
}

void KeyService::probe(Writer& reply) {
    const bool password = m_store.read([](KeyStore& store) { return store.has_password(); });
    // No password stored reads as no password even if a session is somehow unlocked; the reply is
    // OK, working, then this state.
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
    // The hash read now is compared again later, so that a change made during verification is
    // caught.
    const std::string hash = password_hash();
    if (Sessions::Verdict verdict = m_sessions.verify(hash, request.password);
        verdict != Sessions::Verdict::right) {
        return verdict == Sessions::Verdict::busy ? KMI_ERR_BUSY : KMI_ERR_REFUSED;
    }
    std::unique_ptr<SecretBuffer> key;
    bool created = false;
    // When a session already holds the key, this skips the second Argon2id run.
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
            // Refused when another commit changed the password or stored a key first, so a second
            // data key never replaces one that entries may already be sealed with.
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
    // Refused when the password hash no longer matches the one verified, so the key is not held
    // for a stale password.
    if (unlocked == Sessions::Unlocked::refused) {
        return KMI_ERR_REFUSED;
    }
    if (unlocked == Sessions::Unlocked::unlocked) {
        // The session just unlocked; a lock meanwhile leaves nothing to report with.
        if (const std::unique_ptr<SecretBuffer> held = m_sessions.data_key_copy(true)) {
            m_entries.report_damaged(*held);
        }
    }
    return KMI_OK;
}

std::int32_t KeyService::data_key_for(std::string_view password, std::unique_ptr<SecretBuffer>& key,
                                      bool& created) {
    // The buffer is always 32 bytes, the size new_data_key and unwrap_data_key require.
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
    // The slot is held only for the unwrap and freed at return, also when the wait times out with
    // KMI_ERR_BUSY.
    HashSlot slot(m_sessions.hash_slots());
    if (!slot.held()) {
        return KMI_ERR_BUSY;
    }
    // A wrong password was already refused by verify, so a failure here is counted as damage to
    // the stored key.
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
    // The key is fetched with the old password because the stored wrapping is still under it.
    if (std::int32_t found = data_key_for(request.oldPassword, key, created); found != KMI_OK) {
        return found;
    }
    char newHash[crypto_pwhash_STRBYTES];
    WrappedKey wrapped;
    {
        // The new hash and the new wrapping share one slot, so a change costs two Argon2id runs on
        // one wait.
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
        // Hash and wrapping change in one commit; if either write fails the commit's result is
        // KMI_ERR_STORAGE.
        return changed.set_password_hash(newHash) && changed.set_wrapped_key(wrapped)
                   ? KMI_OK
                   : KMI_ERR_STORAGE;
    });
    // Only the first password unlocks; a change leaves the session as it was.
    if (result == KMI_OK && first) {
        // As a key agent does: whoever just set the first password is logged in with it.
        m_sessions.unlock(std::move(key), [] { return true; });
    }
    return result;
}

} // namespace vorn::keymgr
