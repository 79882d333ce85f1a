// The key manager's judge of certificates' trust. The anchors are read once and anew only
// when their directory changes or a reload is asked (SIGHUP: the system's trust store
// changed). Each verdict is kept in the store with the trust epoch it was judged under
// (the anchors' digest and the count of changes to the stored certificates that may issue
// others) and the span of time it holds for, so a listing judges again only what may have
// changed, and a kept verdict is served only under a check made with the data key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "certificate_trust.h"
#include "key_crypto.h"
#include "key_store.h"
#include "verdict_cache.h"

namespace vorn::keymgr {

class TrustJudge {
public:
    // changed is called when anchors read anew differ from those read before.
    TrustJudge(std::string directory, bool systemTrust, std::function<void()> changed = {});

    // The anchors are read anew at their next use.
    void reload();
    // The anchors, read anew first when a reload was asked or their directory changed;
    // each file of the directory not used is named in the log at each reading.
    std::shared_ptr<const x509::TrustAnchors> anchors();

private:
    std::mutex m_mutex;
    std::string m_directory;
    bool m_systemTrust;
    std::function<void()> m_changed;
    bool m_reload = false;
    // What the directory looked like when the anchors were read.
    std::string m_signature;
    std::shared_ptr<const x509::TrustAnchors> m_anchors;
};

// The epoch verdicts are judged under now: the anchors' digest and the store's count of
// changes to certificates that may issue others. Empty when the store failed.
std::string trust_epoch(KeyStore& store, const x509::TrustAnchors& anchors);

// Whether adding, replacing or removing entry may change another certificate's verdict:
// a certificate that is a certification authority, or that a stored certificate other
// than itself names as its issuer.
bool may_issue(KeyStore& store, const Entry& entry);
// The same, authority telling whether the entry is a certification authority: read before
// the change, so that the writer, which takes changes one at a time, parses nothing.
bool may_issue(KeyStore& store, const Entry& entry, bool authority);

// Counts a change that may change other certificates' verdicts, in the store's change.
bool count_trust_change(KeyStore& store);

// A verdict as kept for entry, checked with key.
KeptVerdict kept_verdict(const SecretBuffer& key, const Entry& entry, const std::string& epoch,
                         const x509::Judgement& judged);

// The kept verdict's text when it was judged under epoch, holds at now and its check is
// right for entry; otherwise nothing.
std::optional<std::string> still_holds(const SecretBuffer& key, const Entry& entry,
                                       const KeptVerdict& kept, const std::string& epoch,
                                       std::int64_t now);

} // namespace vorn::keymgr
