#include "key_service.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include <sodium.h>

#include "certificate_time.h"
#include "crash_point.h"
#include "listed_page.h"
#include "stored_certificates.h"
#include "keymgr_codes.h"

namespace vorn::keymgr {

namespace {

std::ptrdiff_t hash_slot_count() {
    return std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 1, 64);
}

} // namespace

struct KeyService::Remembered {
    unsigned char key[crypto_generichash_KEYBYTES];
    unsigned char digest[crypto_generichash_BYTES];
    bool valid;
};

KeyService::KeyService(KeyStore reader, KeyStore writer, ServiceOptions options)
    : m_store(std::move(reader)), m_writer(std::move(writer)), m_options(std::move(options)),
      m_trust(m_options.trustDirectory, m_options.systemTrust), m_hashSlots(hash_slot_count()),
      m_remembered(static_cast<Remembered*>(sodium_malloc(sizeof(Remembered)))) {
    if (m_remembered != nullptr) {
        randombytes_buf(m_remembered->key, sizeof m_remembered->key);
        m_remembered->valid = false;
    }
    if (m_options.idleLockSeconds > 0) {
        m_idleWatch = std::thread([this] { watch_idle(); });
    }
}

KeyService::~KeyService() {
    {
        std::lock_guard lock(m_stateMutex);
        m_stopping = true;
        m_idleWake.notify_all();
    }
    if (m_idleWatch.joinable()) {
        m_idleWatch.join();
    }
    sodium_free(m_remembered);
}

void KeyService::lock_locked() {
    m_unlocked = false;
    m_dataKey.reset();
    std::lock_guard lock(m_rememberedMutex);
    if (m_remembered != nullptr) {
        sodium_memzero(m_remembered->digest, sizeof m_remembered->digest);
        m_remembered->valid = false;
    }
}

bool KeyService::use_locked() {
    std::int64_t now = now_ms();
    if (m_unlocked && m_options.idleLockSeconds > 0 &&
        now - m_lastUse >= static_cast<std::int64_t>(m_options.idleLockSeconds) * 1000) {
        lock_locked();
    }
    if (m_unlocked) {
        m_lastUse = now;
    }
    return m_unlocked;
}

// Locks once the idle time has passed, so key material leaves memory on time even when
// no request comes.
void KeyService::watch_idle() {
    std::unique_lock lock(m_stateMutex);
    const std::int64_t idle = static_cast<std::int64_t>(m_options.idleLockSeconds) * 1000;
    while (!m_stopping) {
        if (!m_unlocked) {
            m_idleWake.wait(lock);
            continue;
        }
        std::int64_t left = m_lastUse + idle - now_ms();
        if (left <= 0) {
            lock_locked();
            std::fprintf(stderr, "keymgrd: locked after %d s without a request\n",
                         m_options.idleLockSeconds);
            continue;
        }
        m_idleWake.wait_for(lock, std::chrono::milliseconds(left));
    }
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
    case Op::certPage:
        cert_page(request, reply);
        return;
    case Op::engine:
        answer_engine(request, reply);
        return;
    default:
        answer_entry(request, reply);
        return;
    }
}

void KeyService::probe(Writer& reply) {
    std::lock_guard lock(m_stateMutex);
    bool password = [&] {
        std::lock_guard reading(m_readMutex);
        return m_store.has_password();
    }();
    kmk_state keys = !password    ? KMK_STATE_NO_PASSWORD
                     : m_unlocked ? KMK_STATE_UNLOCKED
                                  : KMK_STATE_LOCKED;
    reply.i32(KMI_OK);
    reply.i32(KMI_STATE_WORKING);
    reply.i32(keys);
}

std::string KeyService::password_hash() const {
    std::lock_guard lock(m_readMutex);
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
        std::int32_t saved = commit([&](KeyStore& changed) -> std::int32_t {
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
    bool unlocking = false;
    {
        std::lock_guard lock(m_stateMutex);
        // The password may have changed while it was being checked.
        if (password_hash() != hash) {
            return KMI_ERR_REFUSED;
        }
        if (!m_unlocked || m_dataKey == nullptr) {
            m_dataKey = std::move(key);
            unlocking = true;
        }
        m_unlocked = true;
        m_lastUse = now_ms();
        m_idleWake.notify_all();
    }
    if (unlocking) {
        report_damaged();
    }
    return KMI_OK;
}

std::int32_t KeyService::data_key_for(std::string_view password, std::unique_ptr<SecretBuffer>& key,
                                      bool& created) {
    key = std::make_unique<SecretBuffer>(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    if (!key->ok()) {
        return KMI_ERR_STORAGE;
    }
    WrappedKey wrapped;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_unlocked && m_dataKey != nullptr) {
            std::memcpy(key->data(), m_dataKey->data(), key->size());
            return KMI_OK;
        }
        std::lock_guard reading(m_readMutex);
        wrapped = m_store.wrapped_key();
    }
    if (wrapped.empty()) {
        created = true;
        return new_data_key(*key) ? KMI_OK : KMI_ERR_STORAGE;
    }
    HashSlot slot(m_hashSlots);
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
    // Setting the first password needs an empty old one; changing it needs the right one.
    Verdict old = first ? (request.oldPassword.empty() ? Verdict::right : Verdict::wrong)
                  : request.oldPassword.empty() ? Verdict::wrong
                                                : verify(hash, request.oldPassword);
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
        HashSlot slot(m_hashSlots);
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
    std::int32_t result = commit([&](KeyStore& changed) -> std::int32_t {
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
        std::lock_guard lock(m_stateMutex);
        m_dataKey = std::move(key);
        m_unlocked = true;
        m_lastUse = now_ms();
        m_idleWake.notify_all();
    }
    return result;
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

std::int32_t KeyService::storage_error() const {
    return m_writer.failure() == StoreFailure::full ? KMI_ERR_DISK_FULL : KMI_ERR_STORAGE;
}

// Applies each change in order in one transaction; a refused one is undone alone. None is
// confirmed before the transaction is on disk, and none at all when it does not get there.
void KeyService::save_batch(const std::vector<PendingChange*>& batch) {
    m_writer.clear_failure();
    if (!m_writer.begin()) {
        std::fprintf(stderr, "keymgrd: %s\n", m_writer.failure_text().c_str());
        for (PendingChange* pending : batch) {
            pending->status = storage_error();
        }
        return;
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
        return;
    }
    m_writer.clear_failure();
    if (!m_writer.commit()) {
        std::fprintf(stderr, "keymgrd: %s\n", m_writer.failure_text().c_str());
        m_writer.rollback();
        for (PendingChange* pending : batch) {
            if (pending->status == KMI_OK) {
                pending->status = storage_error();
            }
        }
        return;
    }
    crash_point("committed");
}

std::int32_t KeyService::cert_edit(const Request& request) {
    if (request.attributeType != VORN_ATTR_TEXT) {
        return KMI_ERR_PROTOCOL;
    }
    {
        std::lock_guard lock(m_stateMutex);
        if (!use_locked()) {
            return KMI_ERR_LOCKED;
        }
    }
    // The names certificates are looked up by when their issuers are sought.
    const bool names = request.name == "SUBJECT" || request.name == "ISSUER";
    return commit([&](KeyStore& changed) -> std::int32_t {
        if (names && !count_trust_change(changed)) {
            return KMI_ERR_STORAGE;
        }
        return changed.set_attribute(request.record.nsid, request.record.node, request.name,
                                     request.value)
                   ? KMI_OK
                   : KMI_ERR_REFUSED;
    });
}

std::unique_ptr<SecretBuffer> KeyService::data_key_copy(bool asUse) {
    std::lock_guard lock(m_stateMutex);
    if (!(asUse ? use_locked() : unlocked_quietly()) || m_dataKey == nullptr) {
        return nullptr;
    }
    auto key = std::make_unique<SecretBuffer>(m_dataKey->size());
    if (!key->ok()) {
        return nullptr;
    }
    std::memcpy(key->data(), m_dataKey->data(), key->size());
    return key;
}

// The intermediates are looked up while the reading connection is held, the verification
// done without it, so that many are verified at once.
Judgement KeyService::trust_verdict(const TrustAnchors& anchors, std::string_view certificate,
                                    std::int64_t now) {
    const std::vector<std::string> intermediates = [&] {
        std::lock_guard reading(m_readMutex);
        return stored_intermediates(m_store, certificate);
    }();
    return anchors.judge(certificate, views_of(intermediates), now);
}

std::string KeyService::current_trust_epoch(const TrustAnchors& anchors) {
    std::lock_guard reading(m_readMutex);
    return trust_epoch(m_store, anchors);
}

// Only the entries that may fit the reply of room bytes are judged. The epoch is read
// before any verdict, so a change meanwhile leaves the verdicts kept under an older one.
void KeyService::judge_certificates(std::vector<Entry>& entries, const SecretBuffer& key,
                                    std::size_t room) {
    const std::shared_ptr<const TrustAnchors> anchors = m_trust.anchors();
    const std::string epoch = current_trust_epoch(*anchors);
    const std::int64_t now = seconds_now();
    std::vector<std::pair<const Entry*, KeptVerdict>> judged;
    std::size_t size = 0;
    for (auto entry = entries.begin(); entry != entries.end() && size <= room; ++entry) {
        if (entry->kind == KMI_KIND_CERTIFICATE && entry->unreadable.empty()) {
            const std::optional<KeptVerdict> kept = [&] {
                std::lock_guard reading(m_readMutex);
                return m_store.kept_verdict(entry->nsid, entry->node);
            }();
            std::optional<std::string> verdict =
                kept ? still_holds(key, *entry, *kept, epoch, now) : std::nullopt;
            if (!verdict) {
                const Judgement judgement = trust_verdict(*anchors, entry->data, now);
                verdict = judgement.verdict;
                if (!epoch.empty() && !judgement.verdict.empty()) {
                    judged.emplace_back(&*entry, kept_verdict(key, *entry, epoch, judgement));
                }
            }
            serve_trust(*entry, std::move(*verdict));
        }
        for (const Attribute& attribute : entry->attributes) {
            size += listed_size(attribute);
        }
    }
    if (!judged.empty()) {
        // Kept for the next listing; one that cannot be kept is judged again then.
        commit([&](KeyStore& changed) -> std::int32_t {
            for (const auto& [entry, kept] : judged) {
                if (!changed.keep_verdict(entry->nsid, entry->node, entry->data, kept)) {
                    return KMI_ERR_STORAGE;
                }
            }
            return KMI_OK;
        });
    }
}

// Whole entries in name order after the asked name, as many as fit in one reply, each
// certificate with its TRUST verdict of now. A sealed entry that fails its check, or a row
// that cannot be read, is listed with one more attribute, DAMAGED. The reading connection
// sees only committed changes.
void KeyService::cert_page(const Request& request, Writer& reply) {
    std::unique_ptr<SecretBuffer> key = data_key_copy(true);
    if (key == nullptr) {
        reply.i32(KMI_ERR_LOCKED);
        return;
    }
    EntryName after{request.after.nsid, request.after.node};
    std::vector<Entry> entries;
    bool read = false;
    {
        std::lock_guard lock(m_readMutex);
        read = m_store.page(request.fromStart ? nullptr : &after, kListPage, entries,
                            request.onlyKind);
    }
    if (!read) {
        reply.i32(KMI_ERR_STORAGE);
        return;
    }
    // The status, and the field of the name to ask after next.
    const std::size_t room = reply.room() - 4 - 2 - kNameRecordBytes;
    judge_certificates(entries, *key, room);
    ListedPage page = list_page(*key, entries, room);
    reply.i32(KMI_OK);
    reply.field(page.more ? encode_name_record(page.last) : std::string());
    for (const ListedAttribute& listed : page.attributes) {
        reply.field(encode_name_record({listed.entry->nsid, listed.entry->node}));
        reply.i32(listed.entry->kind);
        reply.field(listed.attribute->name);
        reply.field(listed.attribute->value);
    }
}

} // namespace vorn::keymgr
