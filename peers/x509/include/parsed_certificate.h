// A certificate as GnuTLS reads it, owned, so that one read serves describing the
// certificate and judging its trust.
#pragma once

#include <memory>
#include <string_view>

#include <gnutls/x509.h>

namespace vorn::x509 {

struct ParsedCertificateDeleter {
    void operator()(gnutls_x509_crt_int* crt) const { gnutls_x509_crt_deinit(crt); }
};
using ParsedCertificate = std::unique_ptr<gnutls_x509_crt_int, ParsedCertificateDeleter>;

// The DER certificate as GnuTLS reads it; empty when it does not read.
ParsedCertificate parse_certificate(std::string_view der);

} // namespace vorn::x509
