#include "certificate_trust.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include <sodium.h>

#include <unistd.h>

#include "certificate_details.h"
#include "certificate_names.h"
#include "certificate_time.h"
#include "der_reader.h"
#include "parsed_certificate.h"
#include "text_escape.h"
#include "trust_directory.h"

namespace vorn::x509 {

namespace {

// Longer chains than this are not followed (nor built by anyone).
constexpr std::size_t kMaxChain = 16;

std::string subject_text(gnutls_x509_crt_t crt) {
    gnutls_x509_dn_t dn = nullptr;
    return gnutls_x509_crt_get_subject(crt, &dn) == 0 ? distinguished_name_text(dn) : std::string();
}

// A chain's certificates as GnuTLS reads them, each beside its DER.
struct Chain {
    std::vector<ParsedCertificate> parsed;
    std::vector<std::string_view> der;
};

// The certificate, then its issuer among others, that one's issuer, and so on. Only a
// certificate whose subject is the issuer's name, byte for byte, is read and checked, so
// that a store of many certificates is walked, not parsed, for each link. parsed is the
// certificate read already, if it was.
Chain chain_of(std::string_view certificate, const std::vector<std::string_view>& others,
               ParsedCertificate parsed) {
    Chain chained;
    std::vector<ParsedCertificate>& chain = chained.parsed;
    chain.push_back(parsed ? std::move(parsed) : parse_certificate(certificate));
    if (!chain.back()) {
        return {};
    }
    chained.der.push_back(certificate);
    std::string_view current = certificate;
    std::vector<bool> used(others.size(), false);
    while (chain.size() < kMaxChain &&
           gnutls_x509_crt_check_issuer(chain.back().get(), chain.back().get()) == 0) {
        std::string_view issuer;
        std::string_view subject;
        if (!certificate_names_der(current, issuer, subject)) {
            break;
        }
        bool found = false;
        for (std::size_t i = 0; i < others.size() && !found; ++i) {
            std::string_view otherIssuer;
            std::string_view otherSubject;
            if (used[i] || others[i] == certificate ||
                !certificate_names_der(others[i], otherIssuer, otherSubject) ||
                otherSubject != issuer) {
                continue;
            }
            ParsedCertificate candidate = parse_certificate(others[i]);
            if (candidate && gnutls_x509_crt_check_issuer(chain.back().get(), candidate.get())) {
                used[i] = true;
                found = true;
                current = others[i];
                chain.push_back(std::move(candidate));
                chained.der.push_back(others[i]);
            }
        }
        if (!found) {
            break;
        }
    }
    return chained;
}

// The bytes get(&datum) gives in a datum GnuTLS allocates, which is freed here; nothing when
// get fails.
template <typename Get> std::optional<std::string> allocated_bytes(Get get) {
    gnutls_datum_t datum{nullptr, 0};
    if (get(&datum) != 0) {
        return std::nullopt;
    }
    std::string bytes(reinterpret_cast<const char*>(datum.data), datum.size);
    gnutls_free(datum.data);
    return bytes;
}

// The DER of a parsed certificate; empty when it cannot be written.
std::string der_of(gnutls_x509_crt_t crt) {
    return allocated_bytes([&](gnutls_datum_t* der) {
               return gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, der);
           })
        .value_or(std::string());
}

// Narrows held to the side of moment that now is on.
void narrow(Judgement& held, std::int64_t moment, std::int64_t now) {
    if (moment <= now) {
        held.since = std::max(held.since, moment);
    } else {
        held.until = std::min(held.until, moment);
    }
}

// The first certificate of the chain outside its validity period at now: "expired on DATE"
// or "not valid before DATE"; empty when every one is inside. Read from the certificates'
// own text, so that dates past 2038 are right whatever the width of time_t. held is
// narrowed to the moments around now at which none of them starts or ends.
std::string outside_validity(const std::vector<std::string_view>& chain, std::int64_t now,
                             Judgement& held) {
    std::string first;
    for (const std::string_view bytes : chain) {
        if (bytes.empty()) {
            continue;
        }
        DerElement notBeforeElement;
        DerElement notAfterElement;
        CertificateTime notBefore;
        CertificateTime notAfter;
        if (!certificate_validity(bytes, notBeforeElement, notAfterElement) ||
            !read_certificate_time(notBeforeElement, notBefore) ||
            !read_certificate_time(notAfterElement, notAfter)) {
            first = first.empty() ? "expired on an unreadable date" : first;
            continue;
        }
        // Expired from the second after its last one.
        narrow(held, notAfter.seconds + 1, now);
        narrow(held, notBefore.seconds, now);
        if (first.empty() && now > notAfter.seconds) {
            first = "expired on " + notAfter.text;
        } else if (first.empty() && now < notBefore.seconds) {
            first = "not valid before " + notBefore.text;
        }
    }
    return first;
}

// The anchors' and revocation lists' digest: BLAKE2b over their DERs in sorted order.
std::string files_digest(std::vector<std::string> ders) {
    std::sort(ders.begin(), ders.end());
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    for (const std::string& der : ders) {
        const std::uint32_t size = static_cast<std::uint32_t>(der.size());
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&size),
                                  sizeof size);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(der.data()),
                                  der.size());
    }
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash_final(&state, digest, sizeof digest);
    return {reinterpret_cast<const char*>(digest), sizeof digest};
}

// Every anchor the list holds (the system's too), as copies.
std::vector<ParsedCertificate> anchors_of(gnutls_x509_trust_list_t list) {
    std::vector<ParsedCertificate> anchors;
    gnutls_x509_trust_list_iter_t iter = nullptr;
    gnutls_x509_crt_t crt = nullptr;
    while (gnutls_x509_trust_list_iter_get_ca(list, &iter, &crt) == 0) {
        anchors.emplace_back(crt);
    }
    // The end of the list frees the iterator; a failure before it does not.
    if (iter != nullptr) {
        gnutls_x509_trust_list_iter_deinit(iter);
    }
    return anchors;
}

std::string crl_der(gnutls_x509_crl_t crl) {
    return allocated_bytes([&](gnutls_datum_t* der) {
               return gnutls_x509_crl_export2(crl, GNUTLS_X509_FMT_DER, der);
           })
        .value_or(std::string());
}

std::string crl_issuer(gnutls_x509_crl_t crl) {
    const std::optional<std::string> issuer = allocated_bytes(
        [&](gnutls_datum_t* text) { return gnutls_x509_crl_get_issuer_dn3(crl, text, 0); });
    return issuer ? keymgr::escape(*issuer) : "an unreadable issuer";
}

// Why a revocation list is not used; empty when an anchor signed it. Its dates do not
// matter: a list past its next update still names what its issuer revoked.
std::string crl_refusal(gnutls_x509_crl_t crl, std::vector<gnutls_x509_crt_t>& anchors) {
    unsigned status = 0;
    if (gnutls_x509_crl_verify(crl, anchors.data(), static_cast<unsigned>(anchors.size()),
                               GNUTLS_VERIFY_DISABLE_TIME_CHECKS |
                                   GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS,
                               &status) != 0) {
        return "could not be verified";
    }
    status &=
        ~(GNUTLS_CERT_REVOCATION_DATA_SUPERSEDED | GNUTLS_CERT_REVOCATION_DATA_ISSUED_IN_FUTURE |
          GNUTLS_CERT_EXPIRED | GNUTLS_CERT_NOT_ACTIVATED);
    if ((status & GNUTLS_CERT_SIGNER_NOT_FOUND) != 0) {
        return "is not signed by an anchor";
    }
    if ((status & GNUTLS_CERT_SIGNATURE_FAILURE) != 0) {
        return "has a signature that does not verify";
    }
    if ((status & GNUTLS_CERT_INSECURE_ALGORITHM) != 0) {
        return "is signed with an insecure algorithm";
    }
    if ((status & GNUTLS_CERT_SIGNER_CONSTRAINTS_FAILURE) != 0) {
        return "is signed by an anchor that may not sign revocation lists";
    }
    return status == 0 ? std::string() : "does not verify";
}

std::string raw_issuer(gnutls_x509_crt_t crt) {
    return allocated_bytes(
               [&](gnutls_datum_t* dn) { return gnutls_x509_crt_get_raw_issuer_dn(crt, dn); })
        .value_or(std::string());
}

// When the revocation list says its issuer (raw DER name) revoked serial; nothing when it
// does not.
std::optional<std::int64_t> revocation_time(gnutls_x509_crl_t crl, const std::string& issuer,
                                            const std::vector<unsigned char>& serial) {
    const std::optional<std::string> crlIssuer = allocated_bytes(
        [&](gnutls_datum_t* dn) { return gnutls_x509_crl_get_raw_issuer_dn(crl, dn); });
    if (crlIssuer != issuer) {
        return std::nullopt;
    }
    std::optional<std::int64_t> when;
    gnutls_x509_crl_iter_t iter = nullptr;
    unsigned char listed[64];
    std::size_t listedSize = sizeof listed;
    time_t revoked = 0;
    while (!when &&
           gnutls_x509_crl_iter_crt_serial(crl, &iter, listed, &listedSize, &revoked) == 0) {
        if (std::vector<unsigned char>(listed, listed + listedSize) == serial) {
            when = static_cast<std::int64_t>(revoked);
        }
        listedSize = sizeof listed;
    }
    if (iter != nullptr) {
        gnutls_x509_crl_iter_deinit(iter);
    }
    return when;
}

// GnuTLS's words for a status no other verdict names.
std::string not_trusted(unsigned status) {
    const std::optional<std::string> words = allocated_bytes([&](gnutls_datum_t* text) {
        return gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, text, 0);
    });
    return words ? "not trusted: " + *words : "not trusted";
}

bool self_signed(gnutls_x509_crt_t crt) {
    unsigned status = 0;
    return gnutls_x509_crt_check_issuer(crt, crt) != 0 &&
           gnutls_x509_crt_verify(crt, &crt, 1,
                                  GNUTLS_VERIFY_DISABLE_TIME_CHECKS |
                                      GNUTLS_VERIFY_ALLOW_SIGN_WITH_SHA1 |
                                      GNUTLS_VERIFY_ALLOW_BROKEN,
                                  &status) == 0 &&
           status == 0;
}

} // namespace

std::string default_trust_directory() {
    if (::geteuid() == 0) {
        return "/etc/vorn/trust.d";
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/vorn/trust.d";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/vorn/trust.d";
}

TrustAnchors::TrustAnchors(const std::string& directory, bool systemTrust) {
    if (gnutls_x509_trust_list_init(&m_list, 0) != 0) {
        m_list = nullptr;
        return;
    }
    if (systemTrust) {
        gnutls_x509_trust_list_add_system_trust(m_list, 0, 0);
    }
    TrustFiles files = read_trust_directory(directory);
    m_refused = std::move(files.refused);
    for (FromFile<ParsedCertificate>& read : files.certificates) {
        if (!certification_authority(read.parsed.get()) && !self_signed(read.parsed.get())) {
            m_refused.push_back(read.file + ": " + subject_text(read.parsed.get()) +
                                " is neither a certification authority nor self-signed; "
                                "not an anchor");
            continue;
        }
        gnutls_x509_crt_t given = read.parsed.release();
        if (gnutls_x509_trust_list_add_cas(m_list, &given, 1, 0) != 1) {
            gnutls_x509_crt_deinit(given);
        }
    }
    const std::vector<ParsedCertificate> anchors = anchors_of(m_list);
    std::vector<gnutls_x509_crt_t> signers;
    std::vector<std::string> ders;
    for (const ParsedCertificate& anchor : anchors) {
        signers.push_back(anchor.get());
        ders.push_back(der_of(anchor.get()));
    }
    for (FromFile<ParsedCrl>& read : files.revocationLists) {
        if (const std::string why = crl_refusal(read.parsed.get(), signers); !why.empty()) {
            m_refused.push_back(read.file + ": the revocation list of " +
                                crl_issuer(read.parsed.get()) + " " + why + "; not used");
            continue;
        }
        std::string der = crl_der(read.parsed.get());
        gnutls_x509_crl_t given = read.parsed.release();
        if (gnutls_x509_trust_list_add_crls(m_list, &given, 1, 0, 0) != 1) {
            gnutls_x509_crl_deinit(given);
            continue;
        }
        m_crls.push_back(given);
        ders.push_back(std::move(der));
    }
    m_digest = files_digest(std::move(ders));
}

TrustAnchors::~TrustAnchors() {
    if (m_list != nullptr) {
        gnutls_x509_trust_list_deinit(m_list, 1);
    }
}

std::string TrustAnchors::verdict(std::string_view certificate,
                                  const std::vector<std::string_view>& others,
                                  std::int64_t now) const {
    return judge(certificate, others, now).verdict;
}

// "revoked on DATE" for the certificate, "issuer revoked on DATE" for one of its issuers,
// as the first revocation list naming its serial says.
std::string TrustAnchors::revoked(const std::vector<ParsedCertificate>& chain) const {
    for (std::size_t at = 0; at < chain.size(); ++at) {
        const std::string issuer = raw_issuer(chain[at].get());
        unsigned char serial[64];
        std::size_t serialSize = sizeof serial;
        if (gnutls_x509_crt_get_serial(chain[at].get(), serial, &serialSize) != 0) {
            continue;
        }
        for (gnutls_x509_crl_t crl : m_crls) {
            if (const std::optional<std::int64_t> when =
                    revocation_time(crl, issuer, {serial, serial + serialSize})) {
                return std::string(at == 0 ? "" : "issuer ") + "revoked on " +
                       certificate_time(*when);
            }
        }
    }
    return "revoked";
}

Judgement TrustAnchors::judge(std::string_view certificate,
                              const std::vector<std::string_view>& others, std::int64_t now,
                              ParsedCertificate parsed) const {
    Chain chained = chain_of(certificate, others, std::move(parsed));
    std::vector<ParsedCertificate>& chain = chained.parsed;
    if (chain.empty() || m_list == nullptr) {
        return {};
    }
    std::vector<gnutls_x509_crt_t> list;
    for (const ParsedCertificate& crt : chain) {
        list.push_back(crt.get());
    }
    // Dates are checked below from the certificates' own text.
    const unsigned flags =
        GNUTLS_VERIFY_DISABLE_TIME_CHECKS | GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS;
    unsigned status = 0;
    if (gnutls_x509_trust_list_verify_crt2(m_list, list.data(), static_cast<unsigned>(list.size()),
                                           nullptr, 0, flags, &status, nullptr) != 0) {
        return {"issuer unknown"};
    }
    // None of these depends on the time.
    if ((status & GNUTLS_CERT_SIGNATURE_FAILURE) != 0) {
        return {"signature does not verify"};
    }
    if ((status & GNUTLS_CERT_INSECURE_ALGORITHM) != 0) {
        return {"insecure signature algorithm"};
    }
    if ((status & GNUTLS_CERT_SIGNER_NOT_FOUND) != 0) {
        return {chain.size() == 1 && self_signed(chain.back().get()) ? "self-signed"
                                                                     : "issuer unknown"};
    }
    if ((status & GNUTLS_CERT_REVOKED) != 0) {
        return {revoked(chain)};
    }
    // A revocation list past its next update still counts, so its dates alone make no
    // verdict.
    constexpr unsigned kListDates =
        GNUTLS_CERT_REVOCATION_DATA_SUPERSEDED | GNUTLS_CERT_REVOCATION_DATA_ISSUED_IN_FUTURE;
    if ((status & kListDates) != 0 && (status & ~(kListDates | GNUTLS_CERT_INVALID)) == 0) {
        status = 0;
    }
    if (status != 0) {
        return {not_trusted(status)};
    }
    gnutls_x509_crt_t anchor = nullptr;
    std::string anchorDer;
    if (gnutls_x509_trust_list_get_issuer(m_list, chain.back().get(), &anchor,
                                          GNUTLS_TL_GET_COPY) == 0) {
        chain.emplace_back(anchor);
        anchorDer = der_of(anchor);
        chained.der.push_back(anchorDer);
    }
    Judgement judged;
    judged.verdict = outside_validity(chained.der, now, judged);
    if (judged.verdict.empty()) {
        judged.verdict = "trusted (" + subject_text(chain.back().get()) + ")";
    }
    return judged;
}

} // namespace vorn::x509
