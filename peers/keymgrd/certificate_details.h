// What a certificate viewer shows of a certificate beyond its names and dates, each as its
// own attribute holding the text `openssl x509 -text` (and `-fingerprint`) gives it. An
// extension the certificate does not carry gives no attribute.
#pragma once

#include <string_view>
#include <vector>

#include <gnutls/x509.h>

#include "key_store.h"

namespace vorn::keymgr {

// SUBJECT ALTERNATIVE NAME, KEY USAGE, EXTENDED KEY USAGE, BASIC CONSTRAINTS, SIGNATURE
// ALGORITHM, PUBLIC KEY, SHA-1 FINGERPRINT, SHA-256 FINGERPRINT, SUBJECT KEY ID, AUTHORITY
// KEY ID, in that order, added to attributes. der is the certificate's DER, which the
// fingerprints are the digests of.
void add_certificate_details(gnutls_x509_crt_t crt, std::string_view der,
                             std::vector<Attribute>& attributes);

// Whether the certificate's basic constraints make it a certification authority.
bool certification_authority(gnutls_x509_crt_t crt);

} // namespace vorn::keymgr
