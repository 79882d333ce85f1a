#include "kept_verdicts.h"

#include <algorithm>
#include <optional>

#include "certificate_time.h"
#include "keymgr_codes.h"
#include "listed_page.h"
#include "stored_certificates.h"
#include "verdict_cache.h"

namespace vorn::keymgr {

// The intermediates are looked up while the reading connection is held, the verification
// done without it, so that many are verified at once.
x509::Judgement KeptVerdicts::judge(const x509::TrustAnchors& anchors, std::string_view certificate,
                                    std::int64_t now, x509::ParsedCertificate parsed) {
    const std::vector<std::string> intermediates =
        m_store.read([&](KeyStore& store) { return stored_intermediates(store, certificate); });
    return anchors.judge(certificate, views_of(intermediates), now, std::move(parsed));
}

std::string KeptVerdicts::epoch(const x509::TrustAnchors& anchors) {
    return m_store.read([&](KeyStore& store) { return trust_epoch(store, anchors); });
}

// The kept verdict where it still holds, else the certificate judged anew, with what to
// keep of it in judged.
std::string KeptVerdicts::served_verdict(const Entry& entry, const SecretBuffer& key,
                                         const x509::TrustAnchors& anchors,
                                         const std::string& epoch, Judged& judged,
                                         std::int64_t* until) {
    const std::int64_t now = x509::seconds_now();
    const std::optional<KeptVerdict> kept = m_store.read(
        [&](KeyStore& store) { return kept_verdict_of(store, entry.nsid, entry.node); });
    if (std::optional<std::string> verdict =
            kept ? still_holds(key, entry, *kept, epoch, now) : std::nullopt) {
        if (until != nullptr) {
            *until = kept->until;
        }
        return *verdict;
    }
    const x509::Judgement judgement = judge(anchors, entry.data, now);
    if (until != nullptr) {
        *until = judgement.until;
    }
    if (!epoch.empty() && !judgement.verdict.empty()) {
        judged.emplace_back(&entry, kept_verdict(key, entry, epoch, judgement));
    }
    return judgement.verdict;
}

// Kept for the next listing; one that cannot be kept is judged again then.
void KeptVerdicts::keep(const Judged& judged) {
    m_store.commit([&](KeyStore& changed) -> std::int32_t {
        for (const auto& [entry, kept] : judged) {
            if (!keep_verdict(changed, entry->nsid, entry->node, entry->data, kept)) {
                return KMI_ERR_STORAGE;
            }
        }
        return KMI_OK;
    });
}

// Only the entries that may fit the reply of room bytes are judged. The epoch is read
// before any verdict, so a change meanwhile leaves the verdicts kept under an older one.
void KeptVerdicts::judge_certificates(std::vector<Entry>& entries, const SecretBuffer& key,
                                      std::size_t room) {
    const std::shared_ptr<const x509::TrustAnchors> trusted = anchors();
    const std::string current = epoch(*trusted);
    Judged judged;
    std::size_t size = 0;
    for (auto entry = entries.begin(); entry != entries.end() && size <= room; ++entry) {
        if (entry->kind == KMI_KIND_CERTIFICATE && entry->unreadable.empty()) {
            serve_trust(*entry, served_verdict(*entry, key, *trusted, current, judged));
        }
        for (const Attribute& attribute : entry->attributes) {
            size += listed_size(attribute);
        }
    }
    if (!judged.empty()) {
        keep(judged);
    }
}

// The epoch is read before any verdict, as for a listing.
std::vector<std::string> KeptVerdicts::verdicts_now(const std::vector<Entry>& entries,
                                                    const SecretBuffer& key,
                                                    std::int64_t& changesAt) {
    const std::shared_ptr<const x509::TrustAnchors> trusted = anchors();
    const std::string current = epoch(*trusted);
    Judged judged;
    std::vector<std::string> verdicts(entries.size());
    for (std::size_t at = 0; at < entries.size(); ++at) {
        if (entries[at].kind == KMI_KIND_CERTIFICATE && entries[at].unreadable.empty()) {
            std::int64_t until = changesAt;
            verdicts[at] = served_verdict(entries[at], key, *trusted, current, judged, &until);
            changesAt = std::min(changesAt, until);
        }
    }
    if (!judged.empty()) {
        keep(judged);
    }
    return verdicts;
}

} // namespace vorn::keymgr
