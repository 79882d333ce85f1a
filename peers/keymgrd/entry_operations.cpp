#include "entry_operations.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>

#include <arpa/inet.h>
#include <sodium.h>

#include "certificate_time.h"
#include "entry_import.h"
#include "entry_name.h"
#include "listed_page.h"
#include "stored_certificates.h"
#include "text_escape.h"
#include "verdict_cache.h"

namespace vorn::keymgr {

namespace {

constexpr std::size_t kIpv4Bytes = 4;
constexpr std::size_t kDigestBytes = 16;

std::string created_now() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    char text[32];
    gmtime_r(&now, &utc);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

std::string dotted(std::string_view node) {
    const auto byte = [&](std::size_t at) {
        return std::to_string(static_cast<unsigned char>(node[at]));
    };
    return byte(0) + "." + byte(1) + "." + byte(2) + "." + byte(3);
}

// What entryAdd found and decided, for its reply.
struct Addition {
    std::int32_t status = KMI_OK;
    NameRecord name;
    kmi_kind kind = KMI_KIND_CERTIFICATE;
    std::string message;

    void refuse(std::int32_t why, std::string text) {
        status = why;
        message = std::move(text);
    }
};

void reply_addition(const Addition& addition, Writer& reply) {
    reply.i32(addition.status);
    reply.field(encode_name_record(addition.name));
    reply.i32(addition.kind);
    reply.field(addition.message);
}

// The address a host gives with a peer's bare public value (name space 1, four bytes): the
// public value keeps its digest name and carries the address as its ADDRESS attribute, which
// the packet service routes to that peer.
std::optional<std::string> peer_address(const AdditionRequest& request) {
    if ((request.flags & kAddNodeGiven) == 0 || request.record.nsid != KMI_NSID_ADDRESS ||
        request.record.node.size() != kIpv4Bytes) {
        return std::nullopt;
    }
    return dotted(request.record.node);
}

// A certificate named by its MD5 fingerprint in name space 8: one that names no IPv4
// address and was given none, or one the host asked to name there.
bool name_by_fingerprint(const AdditionRequest& request, const Imported& imported,
                         Addition& addition) {
    addition.name = {KMI_NSID_DIGEST, certificate_node(imported.data)};
    if (request.record.nsid == KMI_NSID_ADDRESS) {
        addition.message = "the certificate names no IPv4 address (subjectAltName or common "
                           "name), so it is named by its MD5 fingerprint in name space 8 "
                           "(\"MD5/UDH\")";
    }
    return addition.name.node.size() == kDigestBytes ||
           (addition.refuse(KMI_ERR_STORAGE, "MD5 is not available"), false);
}

// The name an imported entry is stored under; false with the refusal in addition.
bool name_entry(const AdditionRequest& request, const Imported& imported, Addition& addition) {
    const bool given = (request.flags & kAddNodeGiven) != 0;
    const bool certificate = imported.kind == KMI_KIND_CERTIFICATE;
    addition.name.nsid = request.record.nsid;
    if (certificate && request.record.nsid == KMI_NSID_DIGEST) {
        return name_by_fingerprint(request, imported, addition);
    }
    if (imported.kind == KMI_KIND_PUBLIC || request.record.nsid == KMI_NSID_DIGEST) {
        addition.name = {KMI_NSID_DIGEST, public_value_node(imported.data)};
        if (imported.kind == KMI_KIND_PUBLIC) {
            addition.message = "a bare public value is named by its MD5 digest in name space 8 "
                               "(\"MD5/UDH\"), whatever name space was chosen";
            if (peer_address(request).has_value()) {
                addition.message +=
                    "; its address " + *peer_address(request) + " is kept with it (ADDRESS)";
            }
        }
        return addition.name.node.size() == kDigestBytes ||
               (addition.refuse(KMI_ERR_STORAGE, "MD5 is not available"), false);
    }
    if (request.record.nsid != KMI_NSID_ADDRESS) {
        addition.refuse(KMI_ERR_INVALID, "name space " + std::to_string(request.record.nsid) +
                                             " is not one a key or certificate can be named in "
                                             "(1 \"IPv4 Address\" or 8 \"MD5/UDH\")");
        return false;
    }
    if (!imported.address.empty()) {
        addition.name.node = imported.address;
        return true;
    }
    if (given && request.record.node.size() == kIpv4Bytes) {
        addition.name.node = request.record.node;
        return true;
    }
    if (given) {
        addition.refuse(KMI_ERR_INVALID, "an IPv4 address is 4 bytes");
        return false;
    }
    if (certificate) {
        return name_by_fingerprint(request, imported, addition);
    }
    addition.refuse(KMI_ERR_INVALID,
                    "a private key names no address; give the address for name space 1");
    return false;
}

// The entry as it is stored: the description first, what the file says, and a peer's address.
Entry stored_entry(const AdditionRequest& request, const Imported& imported,
                   const NameRecord& name) {
    Entry entry;
    entry.nsid = name.nsid;
    entry.node = name.node;
    entry.kind = imported.kind;
    entry.data = imported.data;
    entry.attributes.push_back({"DESCRIPTION", std::string(request.description)});
    entry.attributes.insert(entry.attributes.end(), imported.attributes.begin(),
                            imported.attributes.end());
    if (std::optional<std::string> address = peer_address(request);
        address && imported.kind == KMI_KIND_PUBLIC) {
        entry.attributes.push_back({"ADDRESS", *address});
    }
    return entry;
}

bool kind_expected(const AdditionRequest& request, const Imported& imported, Addition& addition) {
    bool wantKey = request.expected == KMI_KIND_KEY;
    if (wantKey == (imported.kind == KMI_KIND_KEY)) {
        return true;
    }
    addition.refuse(KMI_ERR_INVALID,
                    std::string("the file holds a ") + kind_text(imported.kind) +
                        (wantKey ? ", not a private key" : "; add it as a private key"));
    return false;
}

} // namespace

void EntryOperations::key_create(const Request& request, const SecretBuffer& key, Writer& reply) {
    SecretBuffer secret(kX25519Bytes);
    Entry entry;
    entry.nsid = KMI_NSID_DIGEST;
    entry.kind = KMI_KIND_KEY;
    if (!create_x25519(request.pool, secret, entry.data)) {
        reply.i32(KMI_ERR_STORAGE);
        return;
    }
    entry.node = public_value_node(entry.data);
    entry.attributes = {{"DESCRIPTION", std::string(request.description)},
                        {"KEY ALGORITHM", "X25519"},
                        {"KEY SIZE", "255"},
                        {"CREATED", created_now()}};
    if (!seal_entry(key, entry, secret.data(), secret.size())) {
        reply.i32(KMI_ERR_STORAGE);
        return;
    }
    NameRecord name{entry.nsid, entry.node};
    std::int32_t status = m_store.commit([&](KeyStore& changed) -> std::int32_t {
        if (changed.find(entry.nsid, entry.node).has_value()) {
            return KMI_ERR_EXISTS;
        }
        return changed.put(entry) ? KMI_OK : KMI_ERR_STORAGE;
    });
    reply.i32(status);
    if (status == KMI_OK) {
        reply.field(encode_name_record(name));
    }
}

// An addition on its way to the store: the reply it gets and, once it was read, judged and
// sealed, the entry to write.
struct EntryOperations::PreparedAddition {
    Addition addition;
    Entry entry;
    std::optional<KeptVerdict> kept;
    bool authority = false;
    bool replace = false;
    bool keyKept = false;
};

void EntryOperations::entry_add(const Request& request, const SecretBuffer& key, Writer& reply) {
    std::vector<PreparedAddition> prepared(request.additions.size());
    std::vector<BatchedStore::Change> changes;
    std::vector<PreparedAddition*> changing;
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        if (prepare(request.additions[i], key, prepared[i])) {
            changes.push_back([this, addition = &prepared[i]](KeyStore& changed) {
                return store(*addition, changed);
            });
            changing.push_back(&prepared[i]);
        }
    }
    const std::vector<std::int32_t> statuses = m_store.commit_all(std::move(changes));
    for (std::size_t i = 0; i < changing.size(); ++i) {
        Addition& addition = changing[i]->addition;
        addition.status = statuses[i];
        if (addition.status == KMI_ERR_EXISTS) {
            addition.message = "an entry named " +
                               entry_name_text(addition.name.nsid, addition.name.node) +
                               " exists already" +
                               (changing[i]->keyKept ? " and is one of this host's private keys: "
                                                       "remove it first to replace it"
                                                     : "");
        }
    }
    if (request.op == Op::entryAddBatch) {
        reply.i32(KMI_OK);
    }
    for (const PreparedAddition& each : prepared) {
        reply_addition(each.addition, reply);
    }
}

// Reads the file, names, judges and seals the entry outside the writer; false, with the
// refusal in the reply, when there is nothing to store.
bool EntryOperations::prepare(const AdditionRequest& request, const SecretBuffer& key,
                              PreparedAddition& prepared) {
    Addition& addition = prepared.addition;
    if (request.data.size() > kMaxEntryData) {
        addition.refuse(KMI_ERR_INVALID,
                        "the file is larger than " + std::to_string(kMaxEntryData / 1024) + " KiB");
        return false;
    }
    Imported imported;
    std::string error;
    if (!import_entry(request.data, imported, error)) {
        addition.refuse(KMI_ERR_INVALID, error);
        return false;
    }
    addition.kind = imported.kind;
    if (!kind_expected(request, imported, addition) || !name_entry(request, imported, addition)) {
        return false;
    }
    // What is worth knowing of an entry that is stored, one line each.
    const auto note = [&addition](const std::string& line) {
        addition.message += (addition.message.empty() ? "" : "\n") + line;
    };
    if (!imported.warning.empty()) {
        note(imported.warning + "; stored anyway");
    }
    // Named by its fingerprint, it is no peer: an authority kept for the chains it serves.
    if (imported.authority && addition.name.nsid == KMI_NSID_DIGEST) {
        note("a certification authority stored here serves chains but is no trust anchor: "
             "anchors go in " +
             (m_trustDirectory.empty() ? std::string("keymgrd's --trust-dir") : m_trustDirectory));
    }
    prepared.entry = stored_entry(request, imported, addition.name);
    prepared.authority = imported.authority;
    prepared.replace = (request.flags & kAddReplace) != 0;
    if (!judge_and_seal(key, prepared.entry, imported, prepared.kept)) {
        addition.refuse(KMI_ERR_STORAGE, "the entry could not be sealed");
        return false;
    }
    return true;
}

// The writer's part: the entry stored, its verdict kept, the trust epoch moved on when it
// may issue others.
std::int32_t EntryOperations::store(PreparedAddition& prepared, KeyStore& changed) {
    const Entry& entry = prepared.entry;
    const std::optional<Entry> existing = changed.find(entry.nsid, entry.node);
    // A private key is lost for good when replaced by anything but a key.
    prepared.keyKept =
        existing.has_value() && existing->kind == KMI_KIND_KEY && entry.kind != KMI_KIND_KEY;
    if (existing.has_value() && (!prepared.replace || prepared.keyKept)) {
        return KMI_ERR_EXISTS;
    }
    const bool issues = (existing.has_value() && may_issue(changed, *existing)) ||
                        may_issue(changed, entry, prepared.authority);
    if (!changed.put(entry) || (issues && !count_trust_change(changed)) ||
        (prepared.kept &&
         !keep_verdict(changed, entry.nsid, entry.node, entry.data, *prepared.kept))) {
        return KMI_ERR_STORAGE;
    }
    return KMI_OK;
}

// Judged against what the store held before, in this request's own thread, so that the
// writer, which takes changes one at a time, is not kept waiting by a verification.
bool EntryOperations::judge_and_seal(const SecretBuffer& key, Entry& entry, Imported& imported,
                                     std::optional<KeptVerdict>& kept) {
    const std::shared_ptr<const x509::TrustAnchors> anchors = m_verdicts.anchors();
    const std::string epoch = m_verdicts.epoch(*anchors);
    x509::Judgement judged;
    if (entry.kind == KMI_KIND_CERTIFICATE) {
        judged =
            m_verdicts.judge(*anchors, entry.data, x509::seconds_now(), std::move(imported.parsed));
        serve_trust(entry, judged.verdict);
    }
    const unsigned char* secret = imported.secret ? imported.secret->data() : nullptr;
    const std::size_t secretSize = imported.secret ? imported.secret->size() : 0;
    if (!seal_entry(key, entry, secret, secretSize)) {
        return false;
    }
    if (!judged.verdict.empty() && !epoch.empty()) {
        kept = kept_verdict(key, entry, epoch, judged);
    }
    return true;
}

void EntryOperations::entry_export(const Request& request, const SecretBuffer& key, Writer& reply) {
    std::string pem;
    std::int32_t status = KMI_OK;
    std::optional<Entry> entry = m_store.read(
        [&](KeyStore& store) { return store.find(request.record.nsid, request.record.node); });
    if (!entry.has_value()) {
        status = KMI_ERR_NOT_FOUND;
    } else if (entry->kind == KMI_KIND_ATTRIBUTES) {
        status = KMI_ERR_INVALID; // attributes alone: nothing to export
    } else if (!open_entry(key, *entry, nullptr)) {
        status = KMI_ERR_DAMAGED;
    } else {
        pem = entry->kind == KMI_KIND_CERTIFICATE ? certificate_pem(entry->data)
                                                  : public_value_pem(entry->data);
    }
    if (status == KMI_OK && pem.empty()) {
        status = KMI_ERR_STORAGE;
    }
    reply.i32(status);
    if (status == KMI_OK) {
        reply.blob(pem);
    }
}

std::int32_t EntryOperations::entry_remove(const Request& request) {
    return m_store.commit([&](KeyStore& changed) -> std::int32_t {
        const std::optional<Entry> existing =
            changed.find(request.record.nsid, request.record.node);
        if (!existing.has_value()) {
            return KMI_ERR_NOT_FOUND;
        }
        if (may_issue(changed, *existing) && !count_trust_change(changed)) {
            return KMI_ERR_STORAGE;
        }
        return changed.remove(request.record.nsid, request.record.node) ? KMI_OK : KMI_ERR_STORAGE;
    });
}

std::int32_t EntryOperations::edit(const Request& request) {
    // The names certificates are looked up by when their issuers are sought.
    const bool names = request.name == "SUBJECT" || request.name == "ISSUER";
    // The address the packet service routes to a peer: kept only with a stored public value
    // (a certificate's is in the certificate), and only as a dotted IPv4 address.
    const bool address = request.name == "ADDRESS";
    in_addr parsed{};
    if (address && inet_pton(AF_INET, std::string(request.value).c_str(), &parsed) != 1) {
        return KMI_ERR_INVALID;
    }
    return m_store.commit([&](KeyStore& changed) -> std::int32_t {
        if (names && !count_trust_change(changed)) {
            return KMI_ERR_STORAGE;
        }
        if (address) {
            const std::optional<Entry> peer =
                changed.find(request.record.nsid, request.record.node);
            if (!peer.has_value() || peer->kind != KMI_KIND_PUBLIC) {
                return KMI_ERR_REFUSED;
            }
        }
        return changed.set_attribute(request.record.nsid, request.record.node, request.name,
                                     request.value)
                   ? KMI_OK
                   : KMI_ERR_REFUSED;
    });
}

// Whole entries in name order after the asked name, as many as fit in one reply, each
// certificate with its TRUST verdict of now. A sealed entry that fails its check, or a row
// that cannot be read, is listed with one more attribute, DAMAGED; asked for, the reply
// first says what is known of damage to the store as a whole. The reading connection
// sees only committed changes.
void EntryOperations::page(const Request& request, const SecretBuffer& key, Writer& reply) {
    EntryName after{request.after.nsid, request.after.node};
    const std::size_t asked = request.fromStart ? kFirstListPage : kListPage;
    std::vector<Entry> entries;
    bool metDamage = false;
    const bool read = m_store.read([&](KeyStore& store) {
        const bool done =
            store.page(request.fromStart ? nullptr : &after, asked, entries, request.onlyKind);
        metDamage = store.page_met_damage();
        return done;
    });
    if (!read) {
        // A read changes nothing, so it never says a change failed.
        reply.i32(KMI_ERR_UNREADABLE);
        return;
    }
    std::string damage = m_store.damage_notice();
    if (metDamage) {
        const char* met = "a damaged part of the store was met while listing: the entries it "
                          "holds that can be named are listed as DAMAGED, others on it cannot be "
                          "listed";
        std::fprintf(stderr, "keymgrd: %s\n", met);
        damage += (damage.empty() ? "" : "; ") + std::string(met);
    }
    const bool sayDamage = (request.pageFlags & kPageDamage) != 0;
    // The status, the damage, and the field of the name to ask after next.
    const std::size_t room =
        reply.room() - 4 - (sayDamage ? 2 + damage.size() : 0) - 2 - kNameRecordBytes;
    m_verdicts.judge_certificates(entries, key, room);
    ListedPage page = list_page(key, entries, room, asked);
    reply.i32(KMI_OK);
    if (sayDamage) {
        reply.field(damage);
    }
    reply.field(page.more ? encode_name_record(page.last) : std::string());
    for (const ListedAttribute& listed : page.attributes) {
        reply.field(encode_name_record({listed.entry->nsid, listed.entry->node}));
        reply.i32(listed.entry->kind);
        reply.field(listed.attribute->name);
        reply.field(listed.attribute->value);
    }
}

// X25519 of one of this host's keys with a peer's public value.
void EntryOperations::shared_secret(const Request& request, const SecretBuffer& key,
                                    Writer& reply) {
    SecretBuffer secret(kX25519Bytes);
    unsigned char shared[kX25519Bytes];
    std::int32_t status = KMI_OK;
    std::optional<Entry> own;
    std::optional<Entry> peer;
    m_store.read([&](KeyStore& store) {
        own = store.find(request.record.nsid, request.record.node);
        peer = store.find(request.peer.nsid, request.peer.node);
    });
    if (!own.has_value() || !peer.has_value() || own->kind != KMI_KIND_KEY ||
        peer->data.size() != kX25519Bytes) {
        status = KMI_ERR_NOT_FOUND;
    } else if (!open_entry(key, *own, &secret) || !open_entry(key, *peer, nullptr)) {
        status = KMI_ERR_DAMAGED;
    } else if (crypto_scalarmult(shared, secret.data(),
                                 reinterpret_cast<const unsigned char*>(peer->data.data())) != 0) {
        status = KMI_ERR_INVALID;
    }
    reply.i32(status);
    if (status == KMI_OK) {
        reply.field(shared, sizeof shared);
    }
    sodium_memzero(shared, sizeof shared);
}

// Walks the store a page at a time with a copy of the data key, so neither lock is held
// for long and the service answers meanwhile.
void EntryOperations::report_damaged(const SecretBuffer& key) {
    std::vector<Entry> entries;
    EntryName last;
    const EntryName* after = nullptr;
    do {
        if (!m_store.read([&](KeyStore& store) { return store.page(after, kListPage, entries); })) {
            return;
        }
        for (const Entry& entry : entries) {
            if (!entry.unreadable.empty() ||
                (entry.kind != KMI_KIND_ATTRIBUTES && !open_entry(key, entry, nullptr))) {
                std::fprintf(stderr, "keymgrd: entry %s failed its integrity check\n",
                             entry_name_key(entry.nsid, entry.node).c_str());
            }
        }
        if (!entries.empty()) {
            last = {entries.back().nsid, entries.back().node};
            after = &last;
        }
    } while (entries.size() >= kListPage);
}

} // namespace vorn::keymgr
