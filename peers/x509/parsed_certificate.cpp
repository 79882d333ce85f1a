/*
 * Reads DER bytes into a GnuTLS certificate handle and returns null when the handle cannot be made
 * or the import fails.
 */
#include "parsed_certificate.h"

namespace vorn::x509 {

ParsedCertificate parse_certificate(std::string_view der) {
    gnutls_x509_crt_t crt = nullptr;
    if (gnutls_x509_crt_init(&crt) != 0) {
        return nullptr;
    }
    // The handle is owned before the import, so a failed import still frees it.
    ParsedCertificate owned(crt);
    gnutls_datum_t in{reinterpret_cast<unsigned char*>(const_cast<char*>(der.data())),
                      static_cast<unsigned>(der.size())};
    return gnutls_x509_crt_import(crt, &in, GNUTLS_X509_FMT_DER) == 0 ? std::move(owned) : nullptr;
}

} // namespace vorn::x509
