#include "entry_lookup.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "certificate_time.h"
#include "keymgr_codes.h"
#include "listed_page.h"
#include "stored_certificates.h"
#include "verdict_cache.h"

namespace vorn::keymgr {

namespace {

// The attribute of that name, as hosts read a listed entry (the last, should there be two).
std::string attribute(const Entry& entry, std::string_view name) {
    std::string value;
    for (const Attribute& stored : entry.attributes) {
        if (stored.name == name) {
            value = stored.value;
        }
    }
    return value;
}

// The certificate's TRUST verdict of now, as a listing serves it: the kept one where it
// still holds, else judged anew with the stored intermediates. Nothing is kept here; the
// next listing keeps what it judges.
std::string served_verdict(BatchedStore& store, TrustJudge& trust, const SecretBuffer& key,
                           const Entry& entry) {
    const std::shared_ptr<const x509::TrustAnchors> anchors = trust.anchors();
    const std::int64_t now = x509::seconds_now();
    const std::string epoch = store.read([&](KeyStore& s) { return trust_epoch(s, *anchors); });
    const std::optional<KeptVerdict> kept =
        store.read([&](KeyStore& s) { return kept_verdict_of(s, entry.nsid, entry.node); });
    if (std::optional<std::string> verdict =
            kept ? still_holds(key, entry, *kept, epoch, now) : std::nullopt) {
        return *verdict;
    }
    const std::vector<std::string> intermediates =
        store.read([&](KeyStore& s) { return stored_intermediates(s, entry.data); });
    return anchors->judge(entry.data, views_of(intermediates), now).verdict;
}

// The entry, or nothing; false when the database failed.
bool find_entry(BatchedStore& store, const NameRecord& name, std::optional<Entry>& entry) {
    return store.read([&](KeyStore& s) {
        s.clear_failure();
        entry = s.find(name.nsid, name.node);
        return entry.has_value() || s.failure() == StoreFailure::none;
    });
}

} // namespace

void entry_get(const Request& request, BatchedStore& store, TrustJudge& trust,
               const SecretBuffer& key, Writer& reply) {
    std::optional<Entry> entry;
    if (!find_entry(store, request.record, entry)) {
        reply.i32(KMI_ERR_STORAGE);
        return;
    }
    if (!entry) {
        reply.i32(KMI_ERR_NOT_FOUND);
        return;
    }
    if (entry->kind == KMI_KIND_CERTIFICATE && entry->unreadable.empty()) {
        serve_trust(*entry, served_verdict(store, trust, key, *entry));
    }
    const std::vector<Entry> entries{std::move(*entry)};
    // The status and the kind.
    const ListedPage page = list_page(key, entries, reply.room() - 4 - 4, entries.size());
    reply.i32(KMI_OK);
    reply.i32(entries.front().kind);
    for (const ListedAttribute& listed : page.attributes) {
        reply.field(encode_name_record({listed.entry->nsid, listed.entry->node}));
        reply.i32(listed.entry->kind);
        reply.field(listed.attribute->name);
        reply.field(listed.attribute->value);
    }
}

namespace {

// The link's issuer as a host would find it in a listing: none for a self-signed link.
bool next_link(BatchedStore& store, const Entry& link, std::optional<Entry>& issuer) {
    issuer.reset();
    const std::string name = attribute(link, "ISSUER");
    if (name == attribute(link, "SUBJECT")) {
        return true;
    }
    return store.read([&](KeyStore& s) {
        std::optional<EntryName> found;
        if (!s.first_with_subject(name, {link.nsid, link.node}, found)) {
            return false;
        }
        s.clear_failure();
        issuer = found ? s.find(found->nsid, found->node) : std::nullopt;
        return issuer.has_value() || !found || s.failure() == StoreFailure::none;
    });
}

} // namespace

void entry_chain(const Request& request, BatchedStore& store, Writer& reply) {
    std::optional<Entry> link;
    if (!find_entry(store, request.record, link)) {
        reply.i32(KMI_ERR_STORAGE);
        return;
    }
    if (!link || link->kind != KMI_KIND_CERTIFICATE) {
        reply.i32(KMI_ERR_NOT_FOUND);
        return;
    }
    std::vector<Entry> links;
    while (link && links.size() < kMaxChainLinks) {
        links.push_back(std::move(*link));
        if (!next_link(store, links.back(), link)) {
            reply.i32(KMI_ERR_STORAGE);
            return;
        }
    }
    reply.i32(KMI_OK);
    for (const Entry& each : links) {
        reply.field(encode_name_record({each.nsid, each.node}));
        reply.field(attribute(each, "SUBJECT"));
        reply.field(attribute(each, "ISSUER"));
    }
}

} // namespace vorn::keymgr
