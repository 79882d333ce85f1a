/*
 * Describes a certificate as labelled rows of text for display: the subject, issuer, serial
 * number, validity dates and key, then the further rows that add_certificate_details appends. The
 * validity dates are read from the certificate's DER bytes and kept as parsed times, and the
 * description notes whether both of them could be read.
 */
#include "certificate_description.h"

#include <string>

#include "certificate_names.h"
#include "der_reader.h"

namespace vorn::x509 {

namespace {

std::string name_text(gnutls_x509_crt_t crt, bool issuer) {
    gnutls_x509_dn_t dn = nullptr;
    int got = issuer ? gnutls_x509_crt_get_issuer(crt, &dn) : gnutls_x509_crt_get_subject(crt, &dn);
    // An empty name when gnutls could not give it.
    return got == 0 ? distinguished_name_text(dn) : std::string();
}

} // namespace

CertificateDescription describe_certificate(gnutls_x509_crt_t crt, std::string_view der) {
    CertificateDescription described;
    int algorithm = gnutls_x509_crt_get_pk_algorithm(crt, nullptr);
    const char* algorithmName =
        gnutls_pk_algorithm_get_name(static_cast<gnutls_pk_algorithm_t>(algorithm));
    DerElement notBeforeElement;
    DerElement notAfterElement;
    // True only when the validity was found and both times were read.
    described.dated = certificate_validity(der, notBeforeElement, notAfterElement) &&
                      read_certificate_time(notBeforeElement, described.notBefore) &&
                      read_certificate_time(notAfterElement, described.notAfter);
    described.rows = {
        {"SUBJECT", name_text(crt, false)},
        {"ISSUER", name_text(crt, true)},
        {"SERIAL", serial_number_text(crt)},
        {"NOT BEFORE", described.notBefore.text},
        {"NOT AFTER", described.notAfter.text},
        {"KEY ALGORITHM", algorithmName != nullptr ? algorithmName : "unknown"},
        {"KEY SIZE", std::to_string(public_key_bits(crt))},
    };
    // The further rows come after the fixed seven.
    add_certificate_details(crt, der, described.rows);
    return described;
}

} // namespace vorn::x509
