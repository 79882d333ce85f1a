/*
 * Describes an X.509 certificate as display attributes in the style openssl uses. Each helper
 * reads one field or extension through GnuTLS and returns its text, empty when the certificate
 * lacks it or GnuTLS fails; add then leaves out empty values. fetch supplies the buffer for GnuTLS
 * calls that report their size, and oid_name maps dotted OIDs to names through the two tables.
 * certification_authority answers separately whether the certificate is marked as a CA.
 */
#include "certificate_details.h"

#include <cstdio>
#include <string>
#include <string_view>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include "certificate_names.h"

namespace vorn::keymgr {

namespace {

// A dotted OID paired with the name shown for it.
struct OidName {
    std::string_view oid;
    const char* name;
};

// openssl's names of algorithms and key purposes; an OID it does not name shows dotted.
constexpr OidName kAlgorithmNames[] = {
    {"1.2.840.113549.1.1.1", "rsaEncryption"},
    {"1.2.840.113549.1.1.2", "md2WithRSAEncryption"},
    {"1.2.840.113549.1.1.4", "md5WithRSAEncryption"},
    {"1.2.840.113549.1.1.5", "sha1WithRSAEncryption"},
    {"1.2.840.113549.1.1.10", "rsassaPss"},
    {"1.2.840.113549.1.1.11", "sha256WithRSAEncryption"},
    {"1.2.840.113549.1.1.12", "sha384WithRSAEncryption"},
    {"1.2.840.113549.1.1.13", "sha512WithRSAEncryption"},
    {"1.2.840.113549.1.1.14", "sha224WithRSAEncryption"},
    {"1.2.840.10040.4.1", "dsaEncryption"},
    {"1.2.840.10040.4.3", "dsaWithSHA1"},
    {"2.16.840.1.101.3.4.3.2", "dsa_with_SHA256"},
    {"1.2.840.10045.2.1", "id-ecPublicKey"},
    {"1.2.840.10045.4.1", "ecdsa-with-SHA1"},
    {"1.2.840.10045.4.3.1", "ecdsa-with-SHA224"},
    {"1.2.840.10045.4.3.2", "ecdsa-with-SHA256"},
    {"1.2.840.10045.4.3.3", "ecdsa-with-SHA384"},
    {"1.2.840.10045.4.3.4", "ecdsa-with-SHA512"},
    {"1.3.101.110", "X25519"},
    {"1.3.101.111", "X448"},
    {"1.3.101.112", "ED25519"},
    {"1.3.101.113", "ED448"},
    {"1.2.840.10045.3.1.1", "prime192v1"},
    {"1.2.840.10045.3.1.7", "prime256v1"},
    {"1.3.132.0.10", "secp256k1"},
    {"1.3.132.0.33", "secp224r1"},
    {"1.3.132.0.34", "secp384r1"},
    {"1.3.132.0.35", "secp521r1"},
    {"1.3.36.3.3.2.8.1.1.7", "brainpoolP256r1"},
    {"1.3.36.3.3.2.8.1.1.11", "brainpoolP384r1"},
    {"1.3.36.3.3.2.8.1.1.13", "brainpoolP512r1"},
};

// Extended key usage OIDs, looked up by key_purposes.
constexpr OidName kPurposeNames[] = {
    {"1.3.6.1.5.5.7.3.1", "TLS Web Server Authentication"},
    {"1.3.6.1.5.5.7.3.2", "TLS Web Client Authentication"},
    {"1.3.6.1.5.5.7.3.3", "Code Signing"},
    {"1.3.6.1.5.5.7.3.4", "E-mail Protection"},
    {"1.3.6.1.5.5.7.3.5", "IPSec End System"},
    {"1.3.6.1.5.5.7.3.6", "IPSec Tunnel"},
    {"1.3.6.1.5.5.7.3.7", "IPSec User"},
    {"1.3.6.1.5.5.7.3.8", "Time Stamping"},
    {"1.3.6.1.5.5.7.3.9", "OCSP Signing"},
    {"1.3.6.1.5.5.7.3.17", "ipsec Internet Key Exchange"},
    {"2.5.29.37.0", "Any Extended Key Usage"},
    {"1.3.6.1.4.1.311.10.3.3", "Microsoft Server Gated Crypto"},
    {"2.16.840.1.113730.4.1", "Netscape Server Gated Crypto"},
};

// GnuTLS sizes may count a trailing NUL, so the OID is cut at the first one before the linear
// lookup; an OID not in the table comes back as its dotted text.
template <std::size_t N> std::string oid_name(const OidName (&table)[N], std::string_view oid) {
    oid = oid.substr(0, oid.find('\0'));
    for (const OidName& entry : table) {
        if (entry.oid == oid) {
            return entry.name;
        }
    }
    return std::string(oid);
}

// Uppercase two-digit hex joined by colons, so bytes 0x0A 0xFF give "0A:FF"; digits holds ":XX"
// and its NUL. Empty input gives an empty string.
std::string colon_hex(std::string_view bytes) {
    std::string text;
    char digits[4];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : ":%02X", byte);
        text += digits;
    }
    return text;
}

// Calls get(buffer, &size) with a buffer that grows until it fits; the GnuTLS result.
template <typename Get> int fetch(std::string& bytes, Get get) {
    // One retry at the size GnuTLS reports as needed; if that also fails, bytes ends empty and the
    // negative result is returned.
    bytes.assign(256, '\0');
    std::size_t size = bytes.size();
    int result = get(bytes.data(), &size);
    if (result == GNUTLS_E_SHORT_MEMORY_BUFFER) {
        bytes.assign(size, '\0');
        result = get(bytes.data(), &size);
    }
    // On success size is the length GnuTLS wrote, which trims the 256-byte start.
    bytes.resize(result >= 0 ? size : 0);
    return result;
}

// An empty value means absent, so no attribute with an empty value is ever added.
void add(std::vector<Attribute>& attributes, const char* name, std::string value) {
    if (!value.empty()) {
        attributes.push_back({name, std::move(value)});
    }
}

// Four bytes give dotted decimal and sixteen give eight uppercase hex groups with no zero
// compression, e.g. "2001:DB8:0:0:0:0:0:1"; any other length gives "<invalid>".
std::string ip_address(std::string_view bytes) {
    char text[64];
    if (bytes.size() == 4) {
        auto b = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", b(0), b(1), b(2), b(3));
        return text;
    }
    if (bytes.size() != 16) {
        return "<invalid>";
    }
    std::string address;
    for (std::size_t i = 0; i < 16; i += 2) {
        unsigned group =
            static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]);
        std::snprintf(text, sizeof text, i == 0 ? "%X" : ":%X", group);
        address += text;
    }
    return address;
}

// One name's value as X509_NAME_oneline shows it: printable ASCII kept, the rest "\xHH".
std::string slash_value(const gnutls_datum_t& value) {
    std::string text;
    for (unsigned i = 0; i < value.size; ++i) {
        unsigned char c = value.data[i];
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        // A byte outside 0x20–0x7E, such as 0x0A, becomes "\x0A"; printable ASCII is kept as is.
        text += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : escaped;
    }
    return text;
}

// A directory name (GnuTLS gives it as RFC 4514 text) as openssl shows it inside an
// alternative name: "/CN=x/O=y".
std::string slash_name(const std::string& rfc4514) {
    gnutls_x509_dn_t dn = nullptr;
    if (gnutls_x509_dn_init(&dn) != 0) {
        return {};
    }
    std::string text;
    gnutls_x509_ava_st ava{};
    // If the text does not parse, the loop never runs and the result is empty.
    bool more = gnutls_x509_dn_set_str(dn, rfc4514.c_str(), nullptr) == 0;
    for (int rdn = 0; more; ++rdn) {
        int part = 0;
        // Values within one RDN are joined with "+", and each new RDN starts with "/", e.g.
        // "/CN=x+UID=y/O=z".
        for (; gnutls_x509_dn_get_rdn_ava(dn, rdn, part, &ava) == 0; ++part) {
            std::string_view oid(reinterpret_cast<const char*>(ava.oid.data), ava.oid.size);
            text += part == 0 ? "/" : "+";
            text += attribute_type_name(oid.substr(0, oid.find('\0')));
            text += '=';
            text += slash_value(ava.value);
        }
        // An RDN index that yields no value marks the end of the name.
        more = part != 0;
    }
    gnutls_x509_dn_deinit(dn);
    return text;
}

// A name is shown whole: one that holds a zero byte is not cut there.
std::string general_name(int type, std::string_view data) {
    // The NUL-cut copy is used only for the registered ID and directory name; DNS, email and URI
    // names pass their whole bytes to name_bytes_text.
    std::string text(data.substr(0, data.find('\0')));
    switch (type) {
    case GNUTLS_SAN_DNSNAME:
        return "DNS:" + name_bytes_text(data);
    case GNUTLS_SAN_RFC822NAME:
        return "email:" + name_bytes_text(data);
    case GNUTLS_SAN_URI:
        return "URI:" + name_bytes_text(data);
    case GNUTLS_SAN_IPADDRESS:
        return "IP Address:" + ip_address(data);
    case GNUTLS_SAN_REGISTERED_ID:
        return "Registered ID:" + oid_name(kAlgorithmNames, text);
    case GNUTLS_SAN_DN:
        return "DirName:" + slash_name(text);
    // Other-name and any other type show only as unsupported, not their content.
    default:
        return "othername:<unsupported>";
    }
}

std::string alternative_names(gnutls_x509_crt_t crt) {
    std::string text;
    std::string data;
    // Names are read by index until GnuTLS returns any negative result, the end of the list or an
    // error, so the text holds the names read until then, joined by ", ".
    for (unsigned seq = 0;; ++seq) {
        unsigned type = 0;
        int result = fetch(data, [&](char* buffer, std::size_t* size) {
            return gnutls_x509_crt_get_subject_alt_name2(crt, seq, buffer, size, &type, nullptr);
        });
        if (result < 0) {
            return text;
        }
        text += text.empty() ? "" : ", ";
        text += general_name(static_cast<int>(type), data);
    }
}

std::string key_usage(gnutls_x509_crt_t crt) {
    static constexpr std::pair<unsigned, const char*> kUsages[] = {
        {GNUTLS_KEY_DIGITAL_SIGNATURE, "Digital Signature"},
        {GNUTLS_KEY_NON_REPUDIATION, "Non Repudiation"},
        {GNUTLS_KEY_KEY_ENCIPHERMENT, "Key Encipherment"},
        {GNUTLS_KEY_DATA_ENCIPHERMENT, "Data Encipherment"},
        {GNUTLS_KEY_KEY_AGREEMENT, "Key Agreement"},
        {GNUTLS_KEY_KEY_CERT_SIGN, "Certificate Sign"},
        {GNUTLS_KEY_CRL_SIGN, "CRL Sign"},
        {GNUTLS_KEY_ENCIPHER_ONLY, "Encipher Only"},
        {GNUTLS_KEY_DECIPHER_ONLY, "Decipher Only"},
    };
    // A certificate without the key usage extension gives an empty string; set bits are named in
    // the fixed table order.
    unsigned usage = 0;
    if (gnutls_x509_crt_get_key_usage(crt, &usage, nullptr) < 0) {
        return {};
    }
    std::string text;
    for (const auto& [bit, name] : kUsages) {
        if ((usage & bit) != 0) {
            text += text.empty() ? "" : ", ";
            text += name;
        }
    }
    return text;
}

std::string key_purposes(gnutls_x509_crt_t crt) {
    std::string text;
    std::string oid;
    // Purposes are read by index until a negative result, each named through kPurposeNames or left
    // dotted.
    for (unsigned index = 0;; ++index) {
        if (fetch(oid, [&](char* buffer, std::size_t* size) {
                return gnutls_x509_crt_get_key_purpose_oid(crt, index, buffer, size, nullptr);
            }) < 0) {
            return text;
        }
        text += text.empty() ? "" : ", ";
        text += oid_name(kPurposeNames, oid);
    }
}

std::string basic_constraints(gnutls_x509_crt_t crt) {
    unsigned critical = 0;
    unsigned ca = 0;
    // A path length is added only when it is non-negative, e.g. "CA:TRUE, pathlen:0".
    int pathLength = -1;
    if (gnutls_x509_crt_get_basic_constraints(crt, &critical, &ca, &pathLength) < 0) {
        return {};
    }
    std::string text = ca != 0 ? "CA:TRUE" : "CA:FALSE";
    if (pathLength >= 0) {
        text += ", pathlen:" + std::to_string(pathLength);
    }
    return text;
}

std::string signature_algorithm(gnutls_x509_crt_t crt) {
    std::string oid;
    if (fetch(oid, [&](char* buffer, std::size_t* size) {
            return gnutls_x509_crt_get_signature_oid(crt, buffer, size);
        }) < 0) {
        return {};
    }
    return oid_name(kAlgorithmNames, oid);
}

// "rsaEncryption (2048 bit)", "id-ecPublicKey (256 bit), prime256v1", "ED25519".
std::string public_key(gnutls_x509_crt_t crt) {
    // With no readable public key OID the attribute is left out entirely.
    std::string oid;
    if (fetch(oid, [&](char* buffer, std::size_t* size) {
            return gnutls_x509_crt_get_pk_oid(crt, buffer, size);
        }) < 0) {
        return {};
    }
    unsigned bits = 0;
    // An int: a key GnuTLS cannot read gives a negative error code, no algorithm.
    const int algorithm = gnutls_x509_crt_get_pk_algorithm(crt, &bits);
    std::string text = oid_name(kAlgorithmNames, oid);
    // Edwards and Montgomery keys show only their name, with no bit count or curve.
    if (algorithm == GNUTLS_PK_EDDSA_ED25519 || algorithm == GNUTLS_PK_EDDSA_ED448 ||
        algorithm == GNUTLS_PK_ECDH_X25519 || algorithm == GNUTLS_PK_ECDH_X448) {
        return text;
    }
    if (bits != 0) {
        text += " (" + std::to_string(bits) + " bit)";
    }
    gnutls_ecc_curve_t curve{};
    // For ECDSA the curve's name follows the bit count when GnuTLS can read the raw point.
    if (algorithm == GNUTLS_PK_ECDSA &&
        gnutls_x509_crt_get_pk_ecc_raw(crt, &curve, nullptr, nullptr) == 0) {
        const char* curveOid = gnutls_ecc_curve_get_oid(curve);
        if (curveOid != nullptr) {
            text += ", " + oid_name(kAlgorithmNames, curveOid);
        }
    }
    return text;
}

// The digest of the DER as it came: GnuTLS's own fingerprint writes the certificate out
// again first, which cost as much as reading it.
std::string fingerprint(std::string_view der, gnutls_digest_algorithm_t digest) {
    // An unknown digest has length zero and gives an empty string, so no fingerprint attribute is
    // added.
    std::string bytes(gnutls_hash_get_len(digest), '\0');
    if (bytes.empty() || gnutls_hash_fast(digest, der.data(), der.size(), bytes.data()) != 0) {
        return {};
    }
    return colon_hex(bytes);
}

std::string key_id(gnutls_x509_crt_t crt, bool authority) {
    std::string bytes;
    // The result is ignored on purpose: a failed fetch leaves bytes empty, so colon_hex returns an
    // empty string and add skips the attribute.
    fetch(bytes, [&](char* buffer, std::size_t* size) {
        return authority ? gnutls_x509_crt_get_authority_key_id(crt, buffer, size, nullptr)
                         : gnutls_x509_crt_get_subject_key_id(crt, buffer, size, nullptr);
    });
    return colon_hex(bytes);
}

} // namespace

void add_certificate_details(gnutls_x509_crt_t crt, std::string_view der,
                             std::vector<Attribute>& attributes) {
    add(attributes, "SUBJECT ALTERNATIVE NAME", alternative_names(crt));
    add(attributes, "KEY USAGE", key_usage(crt));
    add(attributes, "EXTENDED KEY USAGE", key_purposes(crt));
    add(attributes, "BASIC CONSTRAINTS", basic_constraints(crt));
    add(attributes, "SIGNATURE ALGORITHM", signature_algorithm(crt));
    add(attributes, "PUBLIC KEY", public_key(crt));
    add(attributes, "SHA-1 FINGERPRINT", fingerprint(der, GNUTLS_DIG_SHA1));
    add(attributes, "SHA-256 FINGERPRINT", fingerprint(der, GNUTLS_DIG_SHA256));
    add(attributes, "SUBJECT KEY ID", key_id(crt, false));
    add(attributes, "AUTHORITY KEY ID", key_id(crt, true));
}

bool certification_authority(gnutls_x509_crt_t crt) {
    unsigned critical = 0;
    unsigned ca = 0;
    // True only when basic constraints can be read and mark a CA; a certificate without the
    // extension counts as not a CA.
    int pathLength = 0;
    return gnutls_x509_crt_get_basic_constraints(crt, &critical, &ca, &pathLength) >= 0 && ca != 0;
}

} // namespace vorn::keymgr
