// Reading a key or certificate file: an X.509 certificate, an X25519 private key
// (PKCS#8) or an X25519 public key (SubjectPublicKeyInfo), each PEM or DER. The data
// comes from outside, so every form is checked whole: nothing truncated, nothing after
// its end, nothing of another kind taken for what it is not.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "key_crypto.h"
#include "key_store.h"
#include "parsed_certificate.h"

namespace vorn::keymgr {

struct Imported {
    kmi_kind kind = KMI_KIND_CERTIFICATE;
    // A certificate's DER, or the 32-byte public value of a key or a public key.
    std::string data;
    // A private key's 32 secret bytes.
    std::unique_ptr<SecretBuffer> secret;
    // What the certificate says of itself (DESCRIPTION is the caller's).
    std::vector<Attribute> attributes;
    // The IPv4 address (4 bytes) the certificate names: subjectAltName, else the CN.
    std::string address;
    // Set for a certificate outside its validity period.
    std::string warning;
    // A certificate whose basic constraints make it a certification authority.
    bool authority = false;
    // The certificate as read, for judging its trust without reading it again.
    x509::ParsedCertificate parsed;
};

// False with error saying what is wrong with the data.
bool import_entry(std::string_view bytes, Imported& imported, std::string& error);

// The node identifier of a public value in name space 8: its MD5 digest (16 bytes).
std::string public_value_node(std::string_view publicValue);
// The node identifier of a certificate in name space 8 (one that names no IPv4 address, a
// certification authority's): the MD5 digest of its DER, its MD5 fingerprint, so that two
// certificates of one key (a root and its cross-signed twin) keep names of their own.
std::string certificate_node(std::string_view der);

// The public value as a PEM public key (SubjectPublicKeyInfo); a certificate's DER as a
// PEM certificate.
std::string public_value_pem(std::string_view publicValue);
std::string certificate_pem(std::string_view der);

} // namespace vorn::keymgr
