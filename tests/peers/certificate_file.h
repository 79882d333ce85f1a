// A certificate file's DER, for the tests that read certificates openssl made: a PEM file
// decoded (GnuTLS), a DER file as it is. Empty when a PEM file does not decode.
#pragma once

#include <string>

#include <gnutls/gnutls.h>

#include "openssl_files.h"

namespace vorn::test {

inline std::string certificate_der(const std::string& path) {
    std::string bytes = read_file(path);
    if (bytes.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return bytes;
    }
    const gnutls_datum_t pem{reinterpret_cast<unsigned char*>(bytes.data()),
                             static_cast<unsigned>(bytes.size())};
    gnutls_datum_t der{nullptr, 0};
    if (gnutls_pem_base64_decode2("CERTIFICATE", &pem, &der) != 0) {
        return {};
    }
    std::string decoded(reinterpret_cast<const char*>(der.data), der.size);
    gnutls_free(der.data);
    return decoded;
}

} // namespace vorn::test
