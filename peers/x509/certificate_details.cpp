/*
 * Builds the labelled text fields shown for one certificate, in openssl's wording.
 * add_certificate_details asks GnuTLS for each piece through small readers, several of which use
 * fetch to size a buffer, and appends each non-empty result in a fixed order. Subject alternative
 * names are decoded from the extension's own DER with take_der, and each GeneralName is turned to
 * text by its tag. Fingerprints hash the DER the caller passes. OID tables turn algorithms, key
 * purposes, other-name types and extensions into names.
 */
#include "certificate_details.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include "certificate_names.h"
#include "der_reader.h"
#include "oid_names.h"

namespace vorn::x509 {

namespace {

// DER tag of a SEQUENCE (universal 16 with the constructed bit). It is checked on the outer
// alternative-name list and on a directory name before either is walked.
constexpr unsigned char kSequenceTag = 0x30;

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
    {"1.3.6.1.5.5.7.3.10", "dvcs"},
    {"1.3.6.1.5.5.7.3.17", "ipsec Internet Key Exchange"},
    {"1.3.6.1.5.5.7.3.21", "SSH Client"},
    {"1.3.6.1.5.5.7.3.22", "SSH Server"},
    {"1.3.6.1.5.5.7.3.23", "Send Router"},
    {"1.3.6.1.5.5.7.3.24", "Send Proxied Router"},
    {"1.3.6.1.5.5.7.3.25", "Send Owner"},
    {"1.3.6.1.5.5.7.3.26", "Send Proxied Owner"},
    {"1.3.6.1.5.5.7.3.27", "CMC Certificate Authority"},
    {"1.3.6.1.5.5.7.3.28", "CMC Registration Authority"},
    {"1.3.6.1.5.5.7.3.29", "CMC Archive Server"},
    {"1.3.6.1.5.5.7.3.30", "BGPsec Router"},
    {"1.3.6.1.5.2.3.4", "PKINIT Client Auth"},
    {"1.3.6.1.5.2.3.5", "Signing KDC Response"},
    {"2.5.29.37.0", "Any Extended Key Usage"},
    {"1.3.6.1.4.1.311.2.1.21", "Microsoft Individual Code Signing"},
    {"1.3.6.1.4.1.311.2.1.22", "Microsoft Commercial Code Signing"},
    {"1.3.6.1.4.1.311.10.3.1", "Microsoft Trust List Signing"},
    {"1.3.6.1.4.1.311.10.3.3", "Microsoft Server Gated Crypto"},
    {"1.3.6.1.4.1.311.10.3.4", "Microsoft Encrypted File System"},
    {"1.3.6.1.4.1.311.20.2.2", "Microsoft Smartcard Login"},
    {"1.3.6.1.4.1.11129.2.4.4", "CT Precertificate Signer"},
    {"2.16.840.1.113730.4.1", "Netscape Server Gated Crypto"},
};

// The other names openssl reads (their value a string); any other shows its OID.
constexpr OidName kOtherNames[] = {
    {"1.3.6.1.5.5.7.8.5", "XmppAddr"}, {"1.3.6.1.5.5.7.8.7", "SRVName"},
    {"1.3.6.1.5.5.7.8.8", "NAIRealm"}, {"1.3.6.1.5.5.7.8.9", "SmtpUTF8Mailbox"},
    {"1.3.6.1.4.1.311.20.2.3", "UPN"},
};

// openssl's names of extensions, for saying which are critical.
constexpr OidName kExtensionNames[] = {
    {"2.5.29.9", "X509v3 Subject Directory Attributes"},
    {"2.5.29.14", "X509v3 Subject Key Identifier"},
    {"2.5.29.15", "X509v3 Key Usage"},
    {"2.5.29.16", "X509v3 Private Key Usage Period"},
    {"2.5.29.17", "X509v3 Subject Alternative Name"},
    {"2.5.29.18", "X509v3 Issuer Alternative Name"},
    {"2.5.29.19", "X509v3 Basic Constraints"},
    {"2.5.29.30", "X509v3 Name Constraints"},
    {"2.5.29.31", "X509v3 CRL Distribution Points"},
    {"2.5.29.32", "X509v3 Certificate Policies"},
    {"2.5.29.33", "X509v3 Policy Mappings"},
    {"2.5.29.35", "X509v3 Authority Key Identifier"},
    {"2.5.29.36", "X509v3 Policy Constraints"},
    {"2.5.29.37", "X509v3 Extended Key Usage"},
    {"2.5.29.46", "X509v3 Freshest CRL"},
    {"2.5.29.54", "X509v3 Inhibit Any Policy"},
    {"1.3.6.1.5.5.7.1.1", "Authority Information Access"},
    {"1.3.6.1.5.5.7.1.11", "Subject Information Access"},
    {"1.3.6.1.5.5.7.1.24", "TLS Feature"},
    {"1.3.6.1.4.1.11129.2.4.2", "CT Precertificate SCTs"},
    {"1.3.6.1.4.1.11129.2.4.3", "CT Precertificate Poison"},
    {"2.16.840.1.113730.1.1", "Netscape Cert Type"},
    {"2.16.840.1.113730.1.13", "Netscape Comment"},
};

// An OID as fetch gives it may end in its terminating zero.
std::string oid_name(std::span<const OidName> table, std::string_view oid) {
    // Everything from the first zero byte on is dropped before the lookup. An OID with no zero
    // byte is looked up whole.
    return table_name(table, oid.substr(0, oid.find('\0')));
}

// Each byte becomes two uppercase hex digits, with colons between bytes but not before the first:
// bytes AB 01 give "AB:01". Empty input gives an empty string, which add then drops.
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
    // The first try uses 256 zero bytes. size tells GnuTLS how much room there is, and comes back
    // as the length written or, on a short buffer, the length needed.
    bytes.assign(256, '\0');
    std::size_t size = bytes.size();
    int result = get(bytes.data(), &size);
    // There is one retry, with exactly the reported size. A second failure of any kind is returned
    // as it is.
    if (result == GNUTLS_E_SHORT_MEMORY_BUFFER) {
        bytes.assign(size, '\0');
        result = get(bytes.data(), &size);
    }
    // On success the string is trimmed to the bytes written. On failure it is left empty, so a
    // caller that ignores the result still sees nothing.
    bytes.resize(result >= 0 ? size : 0);
    return result;
}

// A reader that failed or found nothing returns an empty value, and that field is left out.
void add(std::vector<CertificateDetail>& details, const char* name, std::string value) {
    if (!value.empty()) {
        details.push_back({name, std::move(value)});
    }
}

std::string ip_address(std::string_view bytes) {
    char text[64];
    // Four bytes print as dotted decimal, so C0 00 02 01 gives 192.0.2.1. Sixteen bytes print as
    // eight hex groups, and any other length gives <invalid>.
    if (bytes.size() == 4) {
        auto b = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", b(0), b(1), b(2), b(3));
        return text;
    }
    if (bytes.size() != 16) {
        return "<invalid>";
    }
    std::string address;
    // Each group joins two bytes big-endian and prints without leading zeros, and no run of zero
    // groups is shortened. So 20 01 0D B8, then zeros, then 00 01 give 2001:DB8:0:0:0:0:0:1.
    for (std::size_t i = 0; i < 16; i += 2) {
        unsigned group =
            static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]);
        std::snprintf(text, sizeof text, i == 0 ? "%X" : ":%X", group);
        address += text;
    }
    return address;
}

// One name's value as X509_NAME_oneline shows it: printable ASCII kept ('/' and '+', which
// part the name, after a backslash), every other byte "\xHH".
std::string slash_value(std::string_view value) {
    std::string text;
    for (unsigned char c : value) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        // The escaping backslash goes in before the character itself, so a/b becomes a\/b. A byte
        // outside 0x20..0x7E, such as 0xC3, becomes \xC3 instead of being copied.
        if (c == '/' || c == '+') {
            text += '\\';
        }
        text += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : escaped;
    }
    return text;
}

// A directory name's DER (a Name) as openssl shows it inside an alternative name:
// "/CN=x+O=y/C=z", the values of one multi-valued part joined by "+".
std::string slash_name(std::string_view name) {
    // A Name is a SEQUENCE of SETs, and each SET holds SEQUENCEs of an attribute OID and a value.
    // The loops rely on take_der taking the next element off the front of the view it is given, so
    // each loop ends when its content runs out.
    DerElement sequence;
    if (!take_der(name, sequence) || sequence.tag != kSequenceTag) {
        return "<invalid>";
    }
    std::string text;
    for (DerElement set; take_der(sequence.content, set);) {
        bool first = true;
        // The loop step clears first, so only the first pair of each SET opens with "/" and the
        // rest open with "+".
        for (DerElement pair; take_der(set.content, pair); first = false) {
            DerElement type;
            DerElement value;
            // A pair missing its type or its value makes the whole name <invalid>, and the text
            // built so far is discarded.
            if (!take_der(pair.content, type) || !take_der(pair.content, value)) {
                return "<invalid>";
            }
            text += first ? "/" : "+";
            text += attribute_type_name(oid_text(type.content));
            text += '=';
            text += slash_value(value.content);
        }
    }
    return text;
}

// An other name as openssl shows it: "othername: UPN::user@example.org", its OID when
// openssl names it not, a value that is no text as <unsupported>.
std::string other_name(std::string_view content) {
    DerElement type;
    DerElement wrapped;
    DerElement value;
    // An other name holds a type OID followed by its value inside an explicit wrapper with tag
    // 0xa0. Any other layout gives othername:<unsupported>.
    if (!take_der(content, type) || !take_der(content, wrapped) || wrapped.tag != 0xa0 ||
        !take_der(wrapped.content, value)) {
        return "othername:<unsupported>";
    }
    constexpr unsigned char kUtf8String = 0x0c;
    constexpr unsigned char kIa5String = 0x16;
    const std::string label = "othername: " + oid_name(kOtherNames, oid_text(type.content)) + "::";
    // Only UTF8String and IA5String values are printed, escaped by name_bytes_text. The label with
    // the OID or its name is kept for any other value type.
    return label + (value.tag == kUtf8String || value.tag == kIa5String
                        ? name_bytes_text(value.content)
                        : std::string("<unsupported>"));
}

// One GeneralName by its tag. A name is shown whole: one that holds a zero byte is not
// cut there.
std::string general_name(const DerElement& name) {
    // The tag is the GeneralName choice including its class and constructed bits. The email, DNS,
    // URI, IP and registered-ID choices carry their bytes directly, while 0xa0 and 0xa4 are read
    // further as DER.
    switch (name.tag) {
    case 0xa0:
        return other_name(name.content);
    case 0x81:
        return "email:" + name_bytes_text(name.content);
    case 0x82:
        return "DNS:" + name_bytes_text(name.content);
    case 0xa3:
        return "X400Name:<unsupported>";
    case 0xa4:
        return "DirName:" + slash_name(name.content);
    case 0xa5:
        return "EdiPartyName:<unsupported>";
    case 0x86:
        return "URI:" + name_bytes_text(name.content);
    case 0x87:
        return "IP Address:" + ip_address(name.content);
    case 0x88: {
        const std::string oid = oid_text(name.content);
        // A result equal to the OID itself is treated as unnamed. Only in that case is the
        // algorithm table tried.
        const std::string purpose = oid_name(kPurposeNames, oid);
        return "Registered ID:" + (purpose != oid ? purpose : oid_name(kAlgorithmNames, oid));
    }
    default:
        return "<unsupported>";
    }
}

// Read from the extension's DER: GnuTLS gives a directory name as text it cannot always
// read back (a multi-valued part) and no other name's value of an unknown type.
std::string alternative_names(gnutls_x509_crt_t crt) {
    std::string extension;
    unsigned critical = 0;
    // A failed fetch, including a certificate without this extension, gives an empty string and so
    // no field. critical is filled by the call but not used here.
    if (fetch(extension, [&](char* buffer, std::size_t* size) {
            return gnutls_x509_crt_get_extension_by_oid(crt, "2.5.29.17", 0, buffer, size,
                                                        &critical);
        }) < 0) {
        return {};
    }
    std::string_view rest = extension;
    DerElement names;
    // The extension value must be a SEQUENCE of GeneralNames. Anything else shows <invalid> rather
    // than being dropped.
    if (!take_der(rest, names) || names.tag != kSequenceTag) {
        return "<invalid>";
    }
    std::string text;
    for (DerElement name; take_der(names.content, name);) {
        // Names are joined with ", " in the extension's order. A name with an unknown tag still
        // takes its place as <unsupported>.
        text += text.empty() ? "" : ", ";
        text += general_name(name);
    }
    return text;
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
    unsigned usage = 0;
    if (gnutls_x509_crt_get_key_usage(crt, &usage, nullptr) < 0) {
        return {};
    }
    std::string text;
    // Names follow the table's fixed order, not the certificate's. So key-encipherment plus
    // digital-signature always reads "Digital Signature, Key Encipherment".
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
    // Indexes 0, 1, 2 and so on are read until GnuTLS returns an error, which is the only way out
    // of the loop. A certificate without the extension fails at index 0 and gives an empty string.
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
    // The path length starts at -1, and a negative value after the call means no path length. Only
    // a non-negative value adds ", pathlen:N", as in "CA:TRUE, pathlen:0". An absent extension
    // makes the call fail and gives an empty string.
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

// The OID get names for crt; nothing when it names none.
std::optional<std::string> certificate_oid(gnutls_x509_crt_t crt,
                                           int (*get)(gnutls_x509_crt_t, char*, std::size_t*)) {
    std::string oid;
    // get is a GnuTLS OID getter that takes a buffer and a size, such as
    // gnutls_x509_crt_get_signature_oid. fetch sizes the buffer, and any error yields nullopt.
    if (fetch(oid, [&](char* buffer, std::size_t* size) { return get(crt, buffer, size); }) < 0) {
        return std::nullopt;
    }
    return oid;
}

std::string signature_algorithm(gnutls_x509_crt_t crt) {
    const std::optional<std::string> oid = certificate_oid(crt, gnutls_x509_crt_get_signature_oid);
    return oid ? oid_name(kAlgorithmNames, *oid) : std::string();
}

// "rsaEncryption (2048 bit)", "id-ecPublicKey (256 bit), prime256v1", "ED25519".
std::string public_key(gnutls_x509_crt_t crt) {
    const std::optional<std::string> oid = certificate_oid(crt, gnutls_x509_crt_get_pk_oid);
    if (!oid) {
        return {};
    }
    unsigned bits = 0;
    // An int: a key GnuTLS cannot read gives a negative error code, no algorithm.
    const int algorithm = gnutls_x509_crt_get_pk_algorithm(crt, &bits);
    std::string text = oid_name(kAlgorithmNames, *oid);
    // Ed25519, Ed448, X25519 and X448 keys show the name alone, with no bit count and no curve.
    if (algorithm == GNUTLS_PK_EDDSA_ED25519 || algorithm == GNUTLS_PK_EDDSA_ED448 ||
        algorithm == GNUTLS_PK_ECDH_X25519 || algorithm == GNUTLS_PK_ECDH_X448) {
        return text;
    }
    // The bit count from gnutls_x509_crt_get_pk_algorithm above is replaced by public_key_bits,
    // which corrects P-521. A count of zero leaves the size out.
    bits = public_key_bits(crt);
    if (bits != 0) {
        text += " (" + std::to_string(bits) + " bit)";
    }
    gnutls_ecc_curve_t curve{};
    // Only an ECDSA key whose curve GnuTLS can read gets the curve's OID turned into a name, as in
    // "id-ecPublicKey (384 bit), secp384r1".
    if (algorithm == GNUTLS_PK_ECDSA &&
        gnutls_x509_crt_get_pk_ecc_raw(crt, &curve, nullptr, nullptr) == 0) {
        const char* curveOid = gnutls_ecc_curve_get_oid(curve);
        if (curveOid != nullptr) {
            text += ", " + oid_name(kAlgorithmNames, curveOid);
        }
    }
    return text;
}

// The extensions marked critical, by openssl's names, in the certificate's order.
std::string critical_extensions(gnutls_x509_crt_t crt) {
    std::string text;
    std::string oid;
    for (unsigned index = 0;; ++index) {
        // critical is reset on each pass, so an extension the call leaves unset does not take the
        // previous extension's flag. The walk ends at the first index GnuTLS rejects.
        unsigned critical = 0;
        if (fetch(oid, [&](char* buffer, std::size_t* size) {
                return gnutls_x509_crt_get_extension_info(crt, index, buffer, size, &critical);
            }) < 0) {
            return text;
        }
        if (critical != 0) {
            text += text.empty() ? "" : ", ";
            text += oid_name(kExtensionNames, oid);
        }
    }
}

// The digest of the DER as it came: GnuTLS's own fingerprint writes the certificate out
// again first, which cost as much as reading it.
std::string fingerprint(std::string_view der, gnutls_digest_algorithm_t digest) {
    // The output length comes from the digest: 20 bytes for SHA-1 and 32 for SHA-256, which makes
    // 59 or 95 characters of text. A length of zero or a failed hash gives an empty string.
    std::string bytes(gnutls_hash_get_len(digest), '\0');
    if (bytes.empty() || gnutls_hash_fast(digest, der.data(), der.size(), bytes.data()) != 0) {
        return {};
    }
    return colon_hex(bytes);
}

std::string key_id(gnutls_x509_crt_t crt, bool authority) {
    std::string bytes;
    // The fetch result is ignored: a missing identifier leaves bytes empty, colon_hex returns an
    // empty string, and add drops the field. authority chooses the authority key identifier over
    // the subject one.
    fetch(bytes, [&](char* buffer, std::size_t* size) {
        return authority ? gnutls_x509_crt_get_authority_key_id(crt, buffer, size, nullptr)
                         : gnutls_x509_crt_get_subject_key_id(crt, buffer, size, nullptr);
    });
    return colon_hex(bytes);
}

} // namespace

// details is appended to and never cleared. Fingerprints come from der and everything else from
// crt, so both must describe the same certificate. Fields appear in the order below, each only
// when non-empty.
void add_certificate_details(gnutls_x509_crt_t crt, std::string_view der,
                             std::vector<CertificateDetail>& details) {
    add(details, "SUBJECT ALTERNATIVE NAME", alternative_names(crt));
    add(details, "KEY USAGE", key_usage(crt));
    add(details, "EXTENDED KEY USAGE", key_purposes(crt));
    add(details, "BASIC CONSTRAINTS", basic_constraints(crt));
    add(details, "SIGNATURE ALGORITHM", signature_algorithm(crt));
    add(details, "PUBLIC KEY", public_key(crt));
    add(details, "SHA-1 FINGERPRINT", fingerprint(der, GNUTLS_DIG_SHA1));
    add(details, "SHA-256 FINGERPRINT", fingerprint(der, GNUTLS_DIG_SHA256));
    add(details, "SUBJECT KEY ID", key_id(crt, false));
    add(details, "AUTHORITY KEY ID", key_id(crt, true));
    add(details, "CRITICAL EXTENSIONS", critical_extensions(crt));
}

unsigned public_key_bits(gnutls_x509_crt_t crt) {
    unsigned bits = 0;
    const int algorithm = gnutls_x509_crt_get_pk_algorithm(crt, &bits);
    gnutls_ecc_curve_t curve{};
    // GnuTLS counts a curve's bytes: P-521 would read 528.
    if (algorithm == GNUTLS_PK_ECDSA &&
        gnutls_x509_crt_get_pk_ecc_raw(crt, &curve, nullptr, nullptr) == 0 &&
        curve == GNUTLS_ECC_CURVE_SECP521R1) {
        return 521;
    }
    return bits;
}

std::string serial_number_text(gnutls_x509_crt_t crt) {
    // A serial is a two's-complement integer. A serial longer than 64 bytes makes the GnuTLS call
    // fail and, like an empty serial, gives an empty string.
    unsigned char serial[64];
    std::size_t size = sizeof serial;
    if (gnutls_x509_crt_get_serial(crt, serial, &size) != 0 || size == 0) {
        return {};
    }
    std::string_view bytes(reinterpret_cast<const char*>(serial), size);
    // A set top bit in the first byte marks a negative serial, printed as "-" and its magnitude.
    // For example, FF 38 inverts to 00 C7, adding one gives 00 C8, dropping the leading zero
    // leaves C8, and the text is "-C8".
    const bool negative = (serial[0] & 0x80) != 0;
    std::string magnitude(bytes);
    if (negative) {
        // Two's complement: the bits inverted, plus one.
        for (char& byte : magnitude) {
            byte = static_cast<char>(~static_cast<unsigned char>(byte));
        }
        // The increment starts at the last byte and carries through each byte that wraps to zero.
        // It stops at the first byte that does not wrap.
        for (auto at = magnitude.rbegin(); at != magnitude.rend(); ++at) {
            *at = static_cast<char>(static_cast<unsigned char>(*at) + 1);
            if (*at != '\0') {
                break;
            }
        }
    }
    std::string_view digits = magnitude;
    // Leading zero bytes are stripped, but at least one byte stays: 00 80 prints "80" and a lone
    // 00 prints "00".
    while (digits.size() > 1 && digits[0] == '\0') {
        digits.remove_prefix(1);
    }
    std::string text = negative ? "-" : "";
    char hex[3];
    for (unsigned char byte : digits) {
        std::snprintf(hex, sizeof hex, "%02X", byte);
        text += hex;
    }
    return text;
}

bool certification_authority(gnutls_x509_crt_t crt) {
    unsigned critical = 0;
    unsigned ca = 0;
    int pathLength = 0;
    // This is false when the extension is absent or unreadable, as well as when it says CA:FALSE.
    // The path length is filled by the call but not used.
    return gnutls_x509_crt_get_basic_constraints(crt, &critical, &ca, &pathLength) >= 0 && ca != 0;
}

} // namespace vorn::x509
