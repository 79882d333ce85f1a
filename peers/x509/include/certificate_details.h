// What a certificate viewer shows of a certificate beyond its names and dates, each as its
// own row holding the text `openssl x509 -text` (and `-fingerprint`) gives it. An
// extension the certificate does not carry gives no row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gnutls/x509.h>

namespace vorn::x509 {

// One row a viewer shows: its heading ("KEY USAGE") and its text.
struct CertificateDetail {
    std::string name;
    std::string value;
};

// SUBJECT ALTERNATIVE NAME, KEY USAGE, EXTENDED KEY USAGE, BASIC CONSTRAINTS, SIGNATURE
// ALGORITHM, PUBLIC KEY, SHA-1 FINGERPRINT, SHA-256 FINGERPRINT, SUBJECT KEY ID, AUTHORITY
// KEY ID, CRITICAL EXTENSIONS (those openssl marks "critical", by its names, comma
// separated), in that order, added to details. der is the certificate's DER, which the
// fingerprints are the digests of.
void add_certificate_details(gnutls_x509_crt_t crt, std::string_view der,
                             std::vector<CertificateDetail>& details);

// The size of the certificate's public key in bits as openssl gives it (521 for P-521).
unsigned public_key_bits(gnutls_x509_crt_t crt);

// The serial number as `openssl x509 -serial` prints it: upper-case hex, "-" and the
// magnitude for a negative one ("-03E8" for -1000).
std::string serial_number_text(gnutls_x509_crt_t crt);

// Whether the certificate's basic constraints make it a certification authority.
bool certification_authority(gnutls_x509_crt_t crt);

} // namespace vorn::x509
