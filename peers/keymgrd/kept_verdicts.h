// The TRUST verdicts the key manager serves: each certificate judged against the trust
// anchors with the stored certificates that may have issued it, and the verdict kept in the
// store under the trust epoch so that a listing judges again only what may have changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batched_store.h"
#include "certificate_trust.h"
#include "key_crypto.h"
#include "key_store.h"
#include "trust_judge.h"

namespace vorn::keymgr {

class KeptVerdicts {
public:
    KeptVerdicts(BatchedStore& store, TrustJudge& trust) : m_store(store), m_trust(trust) {}

    // The anchors of now (read anew when they changed).
    std::shared_ptr<const x509::TrustAnchors> anchors() { return m_trust.anchors(); }
    // The epoch verdicts are judged under now; empty when the store failed.
    std::string epoch(const x509::TrustAnchors& anchors);
    // The certificate's TRUST verdict at now, the stored certificates that may have issued
    // it offered as intermediates; parsed is the certificate as read already, if it was.
    x509::Judgement judge(const x509::TrustAnchors& anchors, std::string_view certificate,
                          std::int64_t now, x509::ParsedCertificate parsed = nullptr);
    // Each certificate of entries a reply of room bytes may hold, with its TRUST verdict of
    // now in place of a stored one: the kept verdict where it still holds, else judged
    // anew and kept.
    void judge_certificates(std::vector<Entry>& entries, const SecretBuffer& key, std::size_t room);
    // The TRUST verdict of now of each of entries, in their order, served and kept as a
    // listing's: empty for an entry that is no certificate or does not read. changesAt
    // becomes the earliest time (seconds since the epoch) at which one of them ends, when
    // that is before it.
    std::vector<std::string> verdicts_now(const std::vector<Entry>& entries,
                                          const SecretBuffer& key, std::int64_t& changesAt);

private:
    using Judged = std::vector<std::pair<const Entry*, KeptVerdict>>;
    // until: the end of the span the verdict holds for.
    std::string served_verdict(const Entry& entry, const SecretBuffer& key,
                               const x509::TrustAnchors& anchors, const std::string& epoch,
                               Judged& judged, std::int64_t* until = nullptr);
    void keep(const Judged& judged);

    BatchedStore& m_store;
    TrustJudge& m_trust;
};

} // namespace vorn::keymgr
