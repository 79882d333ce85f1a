#include "key_service.h"

#include <cstdio>
#include <utility>

#include <sodium.h>

#include "certificate_time.h"
#include "entry_lookup.h"
#include "hash_slots.h"
#include "keymgr_codes.h"
#include "listed_page.h"
#include "stored_certificates.h"

namespace vorn::keymgr {

KeyService::KeyService(KeyStore reader, KeyStore writer, ServiceOptions options)
    : m_options(std::move(options)), m_sessions(m_options.idleLockSeconds),
      m_store(std::move(reader), std::move(writer)),
      m_trust(m_options.trustDirectory, m_options.systemTrust) {}

KeyService::~KeyService() = default;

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
    case Op::entryGet:
    case Op::entryChain:
        answer_lookup(request, m_sessions, m_store, m_trust, reply);
        return;
    default:
        answer_entry(request, reply);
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

std::int32_t KeyService::cert_edit(const Request& request) {
    if (request.attributeType != VORN_ATTR_TEXT) {
        return KMI_ERR_PROTOCOL;
    }
    if (!m_sessions.unlocked(true)) {
        return KMI_ERR_LOCKED;
    }
    // The names certificates are looked up by when their issuers are sought.
    const bool names = request.name == "SUBJECT" || request.name == "ISSUER";
    return m_store.commit([&](KeyStore& changed) -> std::int32_t {
        if (names && !count_trust_change(changed)) {
            return KMI_ERR_STORAGE;
        }
        return changed.set_attribute(request.record.nsid, request.record.node, request.name,
                                     request.value)
                   ? KMI_OK
                   : KMI_ERR_REFUSED;
    });
}

// The intermediates are looked up while the reading connection is held, the verification
// done without it, so that many are verified at once.
Judgement KeyService::trust_verdict(const TrustAnchors& anchors, std::string_view certificate,
                                    std::int64_t now) {
    const std::vector<std::string> intermediates =
        m_store.read([&](KeyStore& store) { return stored_intermediates(store, certificate); });
    return anchors.judge(certificate, views_of(intermediates), now);
}

std::string KeyService::current_trust_epoch(const TrustAnchors& anchors) {
    return m_store.read([&](KeyStore& store) { return trust_epoch(store, anchors); });
}

// The kept verdict where it still holds, else the certificate judged anew, with what to
// keep of it in judged.
std::string KeyService::served_verdict(const Entry& entry, const SecretBuffer& key,
                                       const TrustAnchors& anchors, const std::string& epoch,
                                       std::vector<std::pair<const Entry*, KeptVerdict>>& judged) {
    const std::int64_t now = seconds_now();
    const std::optional<KeptVerdict> kept =
        m_store.read([&](KeyStore& store) { return store.kept_verdict(entry.nsid, entry.node); });
    if (std::optional<std::string> verdict =
            kept ? still_holds(key, entry, *kept, epoch, now) : std::nullopt) {
        return *verdict;
    }
    const Judgement judgement = trust_verdict(anchors, entry.data, now);
    if (!epoch.empty() && !judgement.verdict.empty()) {
        judged.emplace_back(&entry, kept_verdict(key, entry, epoch, judgement));
    }
    return judgement.verdict;
}

// Kept for the next listing; one that cannot be kept is judged again then.
void KeyService::keep_verdicts(const std::vector<std::pair<const Entry*, KeptVerdict>>& judged) {
    m_store.commit([&](KeyStore& changed) -> std::int32_t {
        for (const auto& [entry, kept] : judged) {
            if (!changed.keep_verdict(entry->nsid, entry->node, entry->data, kept)) {
                return KMI_ERR_STORAGE;
            }
        }
        return KMI_OK;
    });
}

// Only the entries that may fit the reply of room bytes are judged. The epoch is read
// before any verdict, so a change meanwhile leaves the verdicts kept under an older one.
void KeyService::judge_certificates(std::vector<Entry>& entries, const SecretBuffer& key,
                                    std::size_t room) {
    const std::shared_ptr<const TrustAnchors> anchors = m_trust.anchors();
    const std::string epoch = current_trust_epoch(*anchors);
    std::vector<std::pair<const Entry*, KeptVerdict>> judged;
    std::size_t size = 0;
    for (auto entry = entries.begin(); entry != entries.end() && size <= room; ++entry) {
        if (entry->kind == KMI_KIND_CERTIFICATE && entry->unreadable.empty()) {
            serve_trust(*entry, served_verdict(*entry, key, *anchors, epoch, judged));
        }
        for (const Attribute& attribute : entry->attributes) {
            size += listed_size(attribute);
        }
    }
    if (!judged.empty()) {
        keep_verdicts(judged);
    }
}

// Whole entries in name order after the asked name, as many as fit in one reply, each
// certificate with its TRUST verdict of now. A sealed entry that fails its check, or a row
// that cannot be read, is listed with one more attribute, DAMAGED. The reading connection
// sees only committed changes.
void KeyService::cert_page(const Request& request, Writer& reply) {
    std::unique_ptr<SecretBuffer> key = m_sessions.data_key_copy(true);
    if (key == nullptr) {
        reply.i32(KMI_ERR_LOCKED);
        return;
    }
    EntryName after{request.after.nsid, request.after.node};
    std::vector<Entry> entries;
    const bool read = m_store.read([&](KeyStore& store) {
        return store.page(request.fromStart ? nullptr : &after, kListPage, entries,
                          request.onlyKind);
    });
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
