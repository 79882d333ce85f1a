// Distinguished names as `openssl x509 -noout -subject -nameopt oneline,-esc_msb` prints
// them: openssl's short attribute names (a dotted OID for the others), every string type
// turned into UTF-8, values quoted and escaped as openssl does. A value is shown whole: a
// zero or other control byte, and a byte that is no valid character, as \XX, so the text
// never holds a zero byte nor anything that is not UTF-8, and can be parsed back into its
// parts and stored as text.
#pragma once

#include <string>
#include <string_view>

#include <gnutls/x509.h>

namespace vorn::x509 {

std::string distinguished_name_text(gnutls_x509_dn_t dn);
// The same of a name's DER element (a Name, as a certificate's issuer or subject); false
// when it does not read.
bool distinguished_name_text(std::string_view der, std::string& text);

// The bytes of a name that is no distinguished name (an alternative name's DNS name, email
// address or URI) as text, whole: printable ASCII and valid UTF-8 kept, a backslash doubled,
// every other byte (a zero byte among them) as \XX.
std::string name_bytes_text(std::string_view bytes);

// How many bytes the UTF-8 character at the start of bytes takes; 0 when none starts there
// (a stray, overlong or surrogate form).
std::size_t utf8_length(std::string_view bytes);

// The short name openssl gives an attribute type of a name ("CN", "emailAddress"), else
// the dotted OID itself.
std::string attribute_type_name(std::string_view oid);

} // namespace vorn::x509
