// The files of a trust directory as the key manager reads them: certificates and
// certificate revocation lists, each PEM (any number in a file) or DER (one a file). What
// a file holds is found by reading it, not from its name; a file that holds neither, or
// whose blocks do not read, is named with why, so an administrator learns that it is not
// used.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gnutls/x509.h>

#include "parsed_certificate.h"

namespace vorn::x509 {

struct ParsedCrlDeleter {
    void operator()(gnutls_x509_crl_int* crl) const { gnutls_x509_crl_deinit(crl); }
};
using ParsedCrl = std::unique_ptr<gnutls_x509_crl_int, ParsedCrlDeleter>;

template <typename Parsed> struct FromFile {
    Parsed parsed;
    std::string file; // its path
};

struct TrustFiles {
    std::vector<FromFile<ParsedCertificate>> certificates;
    std::vector<FromFile<ParsedCrl>> revocationLists;
    // "PATH: why it is not used", one a file or block.
    std::vector<std::string> refused;
};

// Every regular file of directory whose name does not start with a dot, in name order;
// nothing when the directory does not exist.
TrustFiles read_trust_directory(const std::string& directory);

} // namespace vorn::x509
