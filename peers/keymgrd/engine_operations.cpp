#include "engine_operations.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include "listed_page.h"
#include "parsed_certificate.h"
#include "peer_address.h"
#include "text_escape.h"
#include "vorn/engine_control.h"

namespace vorn::keymgr {

namespace {

std::string attribute_value(const Entry& entry, std::string_view name) {
    for (const Attribute& attribute : entry.attributes) {
        if (attribute.name == name) {
            return attribute.value;
        }
    }
    return {};
}

// A certificate's X25519 public value; empty for any other key.
std::string certificate_x25519(const std::string& der) {
    const x509::ParsedCertificate crt = x509::parse_certificate(der);
    gnutls_pubkey_t key = nullptr;
    std::string value;
    gnutls_datum_t x{};
    gnutls_ecc_curve_t curve{};
    if (crt && gnutls_pubkey_init(&key) == 0 && gnutls_pubkey_import_x509(key, crt.get(), 0) == 0 &&
        gnutls_pubkey_get_pk_algorithm(key, nullptr) == GNUTLS_PK_ECDH_X25519 &&
        gnutls_pubkey_export_ecc_raw2(key, &curve, &x, nullptr, 0) == 0) {
        value.assign(reinterpret_cast<const char*>(x.data), x.size);
        gnutls_free(x.data);
    }
    if (key != nullptr) {
        gnutls_pubkey_deinit(key);
    }
    return value.size() == kX25519Bytes ? value : std::string();
}

// What the engine needs of one entry: its address (a peer's), public value, a note and
// its description.
struct EngineView {
    std::string address;
    std::string publicValue;
    std::string note;
    std::string description;
};

// Why a certificate with that TRUST verdict is no peer, in words read after "blocked: ";
// empty when it is trusted.
std::string untrusted_note(const std::string& verdict) {
    if (verdict.rfind("trusted (", 0) == 0) {
        return {};
    }
    if (verdict.empty()) {
        return "its trust could not be judged";
    }
    if (verdict == "self-signed") {
        return "certificate is self-signed and not an anchor";
    }
    for (const char* dated : {"expired on ", "not valid before ", "revoked"}) {
        if (verdict.rfind(dated, 0) == 0) {
            return "certificate " + verdict;
        }
    }
    return verdict;
}

// verdict is the certificate's TRUST of now; sound says the entry passed its check.
EngineView engine_view(const Entry& entry, bool sound, const std::string& verdict) {
    EngineView view;
    view.description = attribute_value(entry, "DESCRIPTION");
    view.address =
        peer_address(entry.kind, entry.nsid, entry.node, attribute_value(entry, "ADDRESS"));
    if (!sound) {
        view.note = "the stored entry failed its integrity check";
        return view;
    }
    if (entry.kind != KMI_KIND_CERTIFICATE) {
        view.publicValue = entry.data;
        return view;
    }
    std::string value = certificate_x25519(entry.data);
    if (value.empty()) {
        const std::string algorithm = attribute_value(entry, "KEY ALGORITHM");
        view.note = "its key is " + (algorithm.empty() ? std::string("unknown") : algorithm) +
                    ", not X25519";
    } else if (view.note = untrusted_note(verdict); view.note.empty()) {
        view.publicValue = std::move(value);
    }
    return view;
}

std::size_t listed_size(const EngineView& view) {
    return 2 + kNameRecordBytes + 4 + 2 + view.address.size() + 2 + view.publicValue.size() + 2 +
           view.note.size() + 2 + view.description.size();
}

// An entry's fields after its name, as the engine steps give them.
void write_view(const Entry& entry, const EngineView& view, Writer& reply) {
    reply.i32(entry.kind);
    reply.field(view.address);
    reply.field(view.publicValue);
    reply.field(view.note);
    reply.field(view.description);
}

} // namespace

// The key named, or the first key in name order; nothing when there is none or the store
// failed.
std::optional<Entry> EngineOperations::engine_key_entry(const NameRecord& named) {
    return m_store.read([&](KeyStore& store) -> std::optional<Entry> {
        if (named.nsid != 0) {
            std::optional<Entry> key = store.find(named.nsid, named.node);
            return key.has_value() && key->kind == KMI_KIND_KEY ? key : std::nullopt;
        }
        std::vector<Entry> keys;
        if (!store.page(nullptr, 1, keys, KMI_KIND_KEY) || keys.empty()) {
            return std::nullopt;
        }
        return std::move(keys.front());
    });
}

// The key named (or the first key in name order) goes to the engine; the reply names it.
void EngineOperations::engine_key(const Request& request, const SecretBuffer& dataKey,
                                  Writer& reply) {
    SecretBuffer secret(kX25519Bytes);
    NameRecord used;
    std::int32_t status = KMI_OK;
    const std::optional<Entry> key = engine_key_entry(request.record);
    if (!key.has_value()) {
        status = KMI_ERR_NOT_FOUND;
    } else if (!secret.ok() || !open_entry(dataKey, *key, &secret)) {
        status = KMI_ERR_DAMAGED;
    } else {
        used = {key->nsid, key->node};
    }
    std::string why;
    if (status == KMI_OK &&
        !vorn::engine::EngineControl(request.interface).set_private_key(secret, why)) {
        std::fprintf(stderr, "keymgrd: the key for interface %.*s was not given: %s\n",
                     static_cast<int>(request.interface.size()), request.interface.data(),
                     why.c_str());
        status = KMI_ERR_ENGINE;
    }
    reply.i32(status);
    if (status == KMI_OK) {
        reply.field(encode_name_record(used));
    }
}

// Keys and peers in name order after the asked name, as many as fit in one reply.
void EngineOperations::engine_entries(const Request& request, const SecretBuffer& key,
                                      Writer& reply) {
    const EntryName after{request.after.nsid, request.after.node};
    std::vector<Entry> entries;
    const bool read = m_store.read([&](KeyStore& store) {
        return store.page(request.fromStart ? nullptr : &after, kListPage, entries);
    });
    if (!read) {
        reply.i32(KMI_ERR_STORAGE);
        return;
    }
    // Judged now: an expiry, a removed anchor or a new revocation list shows at the next
    // request; the earliest end of a verdict served tells the packet service when to ask.
    std::int64_t changesAt = std::numeric_limits<std::int64_t>::max();
    const std::vector<std::string> verdicts = m_verdicts.verdicts_now(entries, key, changesAt);
    const bool verdictTime = (request.engineFlags & kEngineVerdictTime) != 0;
    const std::string changesText =
        changesAt == std::numeric_limits<std::int64_t>::max() ? "" : std::to_string(changesAt);
    // status, the verdicts' end and the next name
    std::size_t room =
        reply.room() - 4 - (verdictTime ? 2 + changesText.size() : 0) - 2 - kNameRecordBytes;
    std::vector<std::pair<const Entry*, EngineView>> listed;
    std::size_t covered = 0;
    for (; covered < entries.size(); ++covered) {
        const Entry& entry = entries[covered];
        if (entry.kind == KMI_KIND_ATTRIBUTES) {
            continue;
        }
        EngineView view = engine_view(
            entry, entry.unreadable.empty() && open_entry(key, entry, nullptr), verdicts[covered]);
        if (listed_size(view) > room) {
            break;
        }
        room -= listed_size(view);
        listed.emplace_back(&entry, std::move(view));
    }
    // More may follow a page cut short by the room, or one read full from the store.
    const bool more = covered < entries.size() || entries.size() == kListPage;
    const Entry* last = covered == 0 ? nullptr : &entries[covered - 1];
    reply.i32(KMI_OK);
    if (verdictTime) {
        reply.field(changesText);
    }
    reply.field(more && last != nullptr ? encode_name_record({last->nsid, last->node})
                                        : std::string());
    for (const auto& [entry, view] : listed) {
        reply.field(encode_name_record({entry->nsid, entry->node}));
        write_view(*entry, view, reply);
    }
}

// The entries changed since the generation given, each as it is served now or as gone;
// everything when that cannot be told or does not fit one reply.
void EngineOperations::engine_changes(const Request& request, const SecretBuffer& key,
                                      Writer& reply) {
    std::string now;
    std::vector<EntryName> names;
    bool told = m_generation.changed_since(std::string(request.generation), now, names);
    std::vector<Entry> served;
    std::vector<bool> present(names.size(), false);
    const bool read = !told || m_store.read([&](KeyStore& store) {
        for (std::size_t at = 0; at < names.size(); ++at) {
            std::optional<Entry> entry = store.find(names[at].nsid, names[at].node);
            if (entry && entry->kind != KMI_KIND_ATTRIBUTES) {
                present[at] = true;
                served.push_back(std::move(*entry));
            }
        }
        return true;
    });
    if (!read) {
        reply.i32(KMI_ERR_STORAGE);
        return;
    }
    std::int64_t changesAt = std::numeric_limits<std::int64_t>::max();
    const std::vector<std::string> verdicts = m_verdicts.verdicts_now(served, key, changesAt);
    const std::string changesText =
        changesAt == std::numeric_limits<std::int64_t>::max() ? "" : std::to_string(changesAt);
    std::vector<EngineView> views;
    std::size_t size = 0;
    for (std::size_t at = 0; at < served.size(); ++at) {
        const Entry& entry = served[at];
        views.push_back(engine_view(
            entry, entry.unreadable.empty() && open_entry(key, entry, nullptr), verdicts[at]));
        size += listed_size(views.back());
    }
    size += names.size() * (2 + kNameRecordBytes + 1);
    if (size > reply.room() - 4 - 2 - now.size() - 2 - changesText.size() - 1) {
        told = false;
    }
    reply.i32(KMI_OK);
    reply.field(now);
    reply.field(told ? changesText : std::string());
    reply.u8(told ? 0 : 1);
    if (!told) {
        return;
    }
    std::size_t next = 0;
    for (std::size_t at = 0; at < names.size(); ++at) {
        reply.field(encode_name_record({names[at].nsid, names[at].node}));
        reply.u8(present[at] ? 1 : 0);
        if (present[at]) {
            write_view(served[next], views[next], reply);
            ++next;
        }
    }
}

// Trust anchors rewritten on disk are found by looking, at the start and every second.
void EngineOperations::engine_wait(const Request& request, Writer& reply) {
    const std::string generation = m_generation.wait_other_than(
        std::string(request.generation), request.waitSeconds, [this] { m_verdicts.anchors(); });
    reply.i32(KMI_OK);
    reply.field(generation);
}

} // namespace vorn::keymgr
