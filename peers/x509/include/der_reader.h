// Reading DER elements one after another, for the parts of a certificate GnuTLS gives only
// through types too narrow for them (a validity time on a 32-bit time_t).
#pragma once

#include <string>
#include <string_view>

namespace vorn::x509 {

struct DerElement {
    unsigned char tag = 0;
    std::string_view content;
};

// Takes the element at the start of bytes off it; false, bytes unchanged, when its
// header or length does not read or runs past the end.
bool take_der(std::string_view& bytes, DerElement& element);

// An OBJECT IDENTIFIER's content in dotted form ("1.2.840.113549"); empty when it does not
// read (a cut or overlong arc, an arc past 64 bits).
std::string oid_text(std::string_view content);

// The validity of a DER certificate: its notBefore and notAfter elements (UTCTime or
// GeneralizedTime); false when the certificate's structure does not read that far.
bool certificate_validity(std::string_view certificate, DerElement& notBefore,
                          DerElement& notAfter);

// The issuer's and the subject's names of a DER certificate, each as its whole DER
// element (equal names are equal bytes as a certificate authority copies them); false
// when the certificate's structure does not read that far.
bool certificate_names_der(std::string_view certificate, std::string_view& issuer,
                           std::string_view& subject);

} // namespace vorn::x509
