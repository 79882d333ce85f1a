// What the key manager shows of a certificate, row by row: its names, serial, dates and key,
// then the details a certificate viewer shows, each with the text openssl gives it.
#pragma once

#include <string_view>
#include <vector>

#include <gnutls/x509.h>

#include "certificate_details.h"
#include "certificate_time.h"

namespace vorn::x509 {

struct CertificateDescription {
    // SUBJECT, ISSUER, SERIAL, NOT BEFORE, NOT AFTER, KEY ALGORITHM, KEY SIZE, then the rows
    // of add_certificate_details.
    std::vector<CertificateDetail> rows;
    // Whether both validity times read; notBefore and notAfter are those times.
    bool dated = false;
    CertificateTime notBefore;
    CertificateTime notAfter;
};

// crt is the certificate as GnuTLS reads der, its DER.
CertificateDescription describe_certificate(gnutls_x509_crt_t crt, std::string_view der);

} // namespace vorn::x509
