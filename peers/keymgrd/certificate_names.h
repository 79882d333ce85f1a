// Distinguished names as `openssl x509 -noout -subject -nameopt oneline,-esc_msb` prints
// them: openssl's short attribute names (a dotted OID for the others), every string type
// turned into UTF-8, values quoted and escaped as openssl does. The text never holds a
// zero byte, so it can be parsed back into its parts and stored as text.
#pragma once

#include <string>
#include <string_view>

#include <gnutls/x509.h>

namespace vorn::keymgr {

std::string distinguished_name_text(gnutls_x509_dn_t dn);

// The short name openssl gives an attribute type of a name ("CN", "emailAddress"), else
// the dotted OID itself.
std::string attribute_type_name(std::string_view oid);

} // namespace vorn::keymgr
