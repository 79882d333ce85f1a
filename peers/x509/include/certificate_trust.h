// Whether a certificate can be trusted, verified with GnuTLS against the system's trust
// store and the anchors and revocation lists an administrator keeps in a directory;
// intermediate certificates may come from the key manager's own store. The verdict is a
// short text: "trusted (ANCHOR SUBJECT)", "self-signed", "issuer unknown", "expired on
// DATE", "not valid before DATE", "revoked on DATE", "issuer revoked on DATE", "signature
// does not verify", "insecure signature algorithm".
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gnutls/x509.h>

#include "parsed_certificate.h"

namespace vorn::x509 {

// The anchors' directory of the system's key manager (root) or a user's:
// /etc/vorn/trust.d, else $XDG_CONFIG_HOME/vorn/trust.d ($HOME/.config when unset).
std::string default_trust_directory();

// A verdict and the span of time around the moment it was judged in which no certificate of
// its chain starts or stops being valid, so that it holds unchanged: from since (included)
// to until (excluded).
struct Judgement {
    std::string verdict;
    std::int64_t since = std::numeric_limits<std::int64_t>::min();
    std::int64_t until = std::numeric_limits<std::int64_t>::max();

    bool holds_at(std::int64_t now) const { return since <= now && now < until; }
};

class TrustAnchors {
public:
    // The system's trust store (when systemTrust) and the files of directory (one that
    // does not exist adds nothing). A certificate there is an anchor only when it is a
    // certification authority or self-signed, as openssl takes them; a revocation list is
    // used only when an anchor signed it. What is not used is in refused().
    TrustAnchors(const std::string& directory, bool systemTrust);
    ~TrustAnchors();
    TrustAnchors(const TrustAnchors&) = delete;
    TrustAnchors& operator=(const TrustAnchors&) = delete;

    // The verdict on the DER certificate at time now (seconds since 1970); others are DER
    // certificates that may be its intermediates (the certificate itself may be among
    // them). Empty when the certificate does not read.
    std::string verdict(std::string_view certificate, const std::vector<std::string_view>& others,
                        std::int64_t now) const;
    // The verdict with the span it holds for; parsed is the certificate as read already,
    // if it was.
    Judgement judge(std::string_view certificate, const std::vector<std::string_view>& others,
                    std::int64_t now, ParsedCertificate parsed = nullptr) const;

    // BLAKE2b over every anchor's and used revocation list's DER, in a sorted order: two
    // loads of the same files give the same digest, a changed anchor or list another one.
    const std::string& digest() const { return m_digest; }

    // "FILE: why" for each certificate, revocation list or file of the directory that is
    // not used.
    const std::vector<std::string>& refused() const { return m_refused; }

private:
    std::string revoked(const std::vector<ParsedCertificate>& chain) const;

    gnutls_x509_trust_list_t m_list = nullptr;
    // The revocation lists in use, owned by m_list.
    std::vector<gnutls_x509_crl_t> m_crls;
    std::string m_digest;
    std::vector<std::string> m_refused;
};

} // namespace vorn::x509
