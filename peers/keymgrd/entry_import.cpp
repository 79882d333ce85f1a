/*
 * Turns the bytes of a file into an entry, a certificate, an X25519 private key or an X25519
 * public key, given as PEM or as one DER element, and derives node names and PEM text for stored
 * values. import_entry sends PEM to import_pem, which checks the block's label and decodes its
 * base64, and anything else straight to import_der. import_der demands one whole DER element and
 * offers it to the certificate, private key and public key readers in that order; the first to
 * recognise it decides between success and the error. Each reader fills kind, data and attributes,
 * and a private key's secret goes into a SecretBuffer.
 */
#include "entry_import.h"

#include <cstdint>
#include <cstring>

#include <arpa/inet.h>
#include <gnutls/abstract.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <sodium.h>

#include "certificate_description.h"
#include "certificate_details.h"
#include "certificate_time.h"

namespace vorn::keymgr {

namespace {

// SubjectPublicKeyInfo of an X25519 public value, up to the value itself.
constexpr unsigned char kX25519PublicPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                 0x2b, 0x65, 0x6e, 0x03, 0x21, 0x00};

// A GnuTLS datum carries a non-const pointer; each datum made here is passed where GnuTLS takes a
// const datum as input.
gnutls_datum_t datum(std::string_view bytes) {
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
            static_cast<unsigned>(bytes.size())};
}

// A datum GnuTLS allocated; wiped, as it may hold a secret, and freed.
struct OwnedDatum {
    gnutls_datum_t value{nullptr, 0};
    OwnedDatum() = default;
    ~OwnedDatum() {
        if (value.data != nullptr) {
            sodium_memzero(value.data, value.size);
            gnutls_free(value.data);
        }
    }
    // Not copyable, so exactly one owner wipes and frees the buffer.
    OwnedDatum(const OwnedDatum&) = delete;
    OwnedDatum& operator=(const OwnedDatum&) = delete;
    std::string_view view() const {
        return {reinterpret_cast<const char*>(value.data), value.size};
    }
};

// The length of the DER element at the start of bytes, header included; 0 when its
// header does not read.
std::size_t der_length(std::string_view bytes) {
    // Only a SEQUENCE, the outer type of a certificate, a PKCS#8 key and a public key, is taken;
    // any other first byte reads as neither PEM nor DER.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x30) {
        return 0;
    }
    auto first = static_cast<unsigned char>(bytes[1]);
    if (first < 0x80) {
        return 2 + first;
    }
    // Three length bytes reach 16 MiB, far past any file taken, and cannot overflow.
    std::size_t count = first & 0x7f;
    // Indefinite length (0x80) and more than three length bytes give 0; 0x82 0x03 0x1f gives 4 +
    // 799 = 803.
    if (count == 0 || count > 3 || bytes.size() < 2 + count) {
        return 0;
    }
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        length = (length << 8) | static_cast<unsigned char>(bytes[2 + i]);
    }
    return 2 + count + length;
}

bool whole_der(std::string_view bytes, std::string& error) {
    std::size_t length = der_length(bytes);
    if (length == 0) {
        error = "not a certificate, a private key or a public key (neither PEM nor DER)";
        return false;
    }
    // The file must be that element exactly: an 810-byte file whose element is 803 bytes is
    // refused for 7 trailing bytes.
    if (bytes.size() < length) {
        error = "truncated DER data: " + std::to_string(bytes.size()) + " of " +
                std::to_string(length) + " bytes";
        return false;
    }
    if (bytes.size() > length) {
        error = std::to_string(bytes.size() - length) + " trailing bytes after the DER data";
        return false;
    }
    return true;
}

// subjectAltName iPAddress (IPv4), else a common name that is an IPv4 address.
std::string certificate_address(gnutls_x509_crt_t crt) {
    for (unsigned seq = 0;; ++seq) {
        unsigned char name[256];
        std::size_t size = sizeof name;
        // Walks the alternative names until GnuTLS reports no more; any other result, such as an
        // error for an entry too long for the buffer, moves on to the next. Only a 4-byte IP
        // address counts, so IPv6 entries are passed over.
        int type = gnutls_x509_crt_get_subject_alt_name(crt, seq, name, &size, nullptr);
        if (type == GNUTLS_E_REQUESTED_DATA_NOT_AVAILABLE) {
            break;
        }
        if (type == GNUTLS_SAN_IPADDRESS && size == 4) {
            return std::string(reinterpret_cast<const char*>(name), 4);
        }
    }
    char common[256];
    std::size_t size = sizeof common;
    in_addr address{};
    // Only the first common name is tried, and only when it parses as a dotted IPv4 address; the
    // address is kept as its four bytes in network order.
    if (gnutls_x509_crt_get_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, 0, common, &size) == 0 &&
        ::inet_pton(AF_INET, common, &address) == 1) {
        return std::string(reinterpret_cast<const char*>(&address), 4);
    }
    return {};
}

void describe_certificate(gnutls_x509_crt_t crt, std::string_view der, Imported& imported) {
    x509::CertificateDescription described = x509::describe_certificate(crt, der);
    imported.attributes.clear();
    for (x509::CertificateDetail& row : described.rows) {
        imported.attributes.push_back({std::move(row.name), std::move(row.value)});
    }
    std::int64_t now = x509::seconds_now();
    // The rows replace any attributes already there. A certificate outside its validity is still
    // imported, with a warning, and only when its dates were read.
    if (described.dated && now > described.notAfter.seconds) {
        imported.warning = "the certificate expired on " + described.notAfter.text;
    } else if (described.dated && now < described.notBefore.seconds) {
        imported.warning = "the certificate is not valid before " + described.notBefore.text;
    }
}

// 1: it is a certificate and was read; 0: not a certificate; -1: error set.
int read_certificate(std::string_view der, Imported& imported) {
    x509::ParsedCertificate parsed = x509::parse_certificate(der);
    if (!parsed) {
        // 0 rather than an error, so the bytes still get their chance as a key.
        return 0;
    }
    gnutls_x509_crt_t crt = parsed.get();
    imported.kind = KMI_KIND_CERTIFICATE;
    imported.data.assign(der);
    imported.address = certificate_address(crt);
    imported.authority = x509::certification_authority(crt);
    describe_certificate(crt, der, imported);
    // The parsed certificate moves into the entry and lives as long as it.
    imported.parsed = std::move(parsed);
    return 1;
}

std::string unsupported(gnutls_pk_algorithm_t algorithm, const char* what) {
    // The name may be missing; the message then reads "unknown private keys are not supported;
    // only X25519 keys are".
    const char* name = gnutls_pk_algorithm_get_name(algorithm);
    return std::string(name != nullptr ? name : "unknown") + " " + what +
           " are not supported; only X25519 keys are";
}

void describe_key(Imported& imported) {
    // Replaces the attributes, as describe_certificate does for a certificate.
    imported.attributes = {{"KEY ALGORITHM", "X25519"}, {"KEY SIZE", "255"}};
}

bool x25519_secret(gnutls_x509_privkey_t key, Imported& imported, std::string& error) {
    gnutls_ecc_curve_t curve{};
    OwnedDatum x;
    OwnedDatum y;
    OwnedDatum k;
    // The raw export gives the public point in x and the private scalar in k; a k of other than 32
    // bytes is refused. All three datums are wiped and freed on every return.
    if (gnutls_x509_privkey_export_ecc_raw(key, &curve, &x.value, &y.value, &k.value) != 0 ||
        k.value.size != kX25519Bytes) {
        error = "the X25519 private key does not read";
        return false;
    }
    imported.secret = std::make_unique<SecretBuffer>(kX25519Bytes);
    if (!imported.secret->ok()) {
        error = "no memory for the private key";
        return false;
    }
    // The secret goes into its SecretBuffer, and the public value stored as data is derived from
    // it, not taken from the file.
    std::memcpy(imported.secret->data(), k.value.data, kX25519Bytes);
    imported.kind = KMI_KIND_KEY;
    imported.data = x25519_public(*imported.secret);
    describe_key(imported);
    return true;
}

// A GnuTLS key object made by init and freed by deinit, holding what imports says it
// read; take(key) then gives the codes of read_certificate. 0 when it reads as no key.
template <typename Key, typename Imports, typename Take>
int read_key(int (*init)(Key*), void (*deinit)(Key), Imports imports, Take take) {
    Key key = nullptr;
    if (init(&key) != 0) {
        return 0;
    }
    // A failed init or import gives 0, so the next reader gets its turn; take's 1 or -1 ends the
    // search.
    const int result = imports(key) ? take(key) : 0;
    deinit(key);
    return result;
}

// The same codes as read_certificate.
int read_private_key(std::string_view der, Imported& imported, std::string& error) {
    gnutls_datum_t in = datum(der);
    return read_key(
        gnutls_x509_privkey_init, gnutls_x509_privkey_deinit,
        [&](gnutls_x509_privkey_t key) {
            // Unencrypted PKCS#8 first, then the other private key encodings
            // gnutls_x509_privkey_import reads.
            return gnutls_x509_privkey_import_pkcs8(key, &in, GNUTLS_X509_FMT_DER, nullptr,
                                                    GNUTLS_PKCS_PLAIN) == 0 ||
                   gnutls_x509_privkey_import(key, &in, GNUTLS_X509_FMT_DER) == 0;
        },
        [&](gnutls_x509_privkey_t key) {
            auto algorithm =
                static_cast<gnutls_pk_algorithm_t>(gnutls_x509_privkey_get_pk_algorithm(key));
            if (algorithm == GNUTLS_PK_ECDH_X25519) {
                return x25519_secret(key, imported, error) ? 1 : -1;
            }
            // -1, not 0: a private key of another algorithm stops the search instead of being
            // retried as a public key.
            error = unsupported(algorithm, "private keys");
            return -1;
        });
}

int read_public_key(std::string_view der, Imported& imported, std::string& error) {
    gnutls_datum_t in = datum(der);
    return read_key(
        gnutls_pubkey_init, gnutls_pubkey_deinit,
        [&](gnutls_pubkey_t key) {
            // The bytes as a DER SubjectPublicKeyInfo.
            return gnutls_pubkey_import(key, &in, GNUTLS_X509_FMT_DER) == 0;
        },
        [&](gnutls_pubkey_t key) {
            auto algorithm =
                static_cast<gnutls_pk_algorithm_t>(gnutls_pubkey_get_pk_algorithm(key, nullptr));
            gnutls_ecc_curve_t curve{};
            OwnedDatum x;
            if (algorithm != GNUTLS_PK_ECDH_X25519) {
                error = unsupported(algorithm, "public keys");
                return -1;
            }
            if (gnutls_pubkey_export_ecc_raw(key, &curve, &x.value, nullptr) != 0 ||
                x.value.size != kX25519Bytes) {
                error = "the X25519 public key does not read";
                return -1;
            }
            imported.kind = KMI_KIND_PUBLIC;
            imported.data.assign(x.view());
            describe_key(imported);
            return 1;
        });
}

bool import_der(std::string_view der, Imported& imported, std::string& error) {
    if (!whole_der(der, error)) {
        return false;
    }
    // Unary + turns the captureless lambda into a function pointer, so all three readers share one
    // type; the first to answer 1 or -1 decides.
    for (auto reader :
         {+[](std::string_view d, Imported&i, std::string&) { return read_certificate(d, i); },
          &read_private_key, &read_public_key}) {
        int result = reader(der, imported, error);
        if (result != 0) {
            return result > 0;
        }
    }
    error = "not a certificate, a private key or a public key";
    return false;
}

// Why a PEM block of this label is refused; empty when it may hold what is taken.
std::string refused_label(std::string_view label) {
    // For "RSA PRIVATE KEY", kind is 3 and 3 + 12 (the length of " PRIVATE KEY") equals the
    // label's 15 bytes, so it is refused as an RSA private key.
    if (label == "CERTIFICATE" || label == "X509 CERTIFICATE" || label == "PRIVATE KEY" ||
        label == "PUBLIC KEY") {
        return {};
    }
    if (label == "ENCRYPTED PRIVATE KEY") {
        return "encrypted private keys are not supported; store the key unencrypted "
               "(the key manager encrypts it)";
    }
    std::size_t kind = label.find(" PRIVATE KEY");
    if (kind != std::string_view::npos && kind + 12 == label.size()) {
        return std::string(label.substr(0, kind)) + " private keys are not supported; only "
                                                    "X25519 keys are";
    }
    return "a PEM \"" + std::string(label) +
           "\" block is not a certificate, a private key or "
           "a public key";
}

bool import_pem(std::string_view text, std::size_t begin, Imported& imported, std::string& error) {
    // 11 skips "-----BEGIN "; only this first block is read, and text before it or after its END
    // line is ignored.
    std::size_t labelStart = begin + 11;
    std::size_t labelEnd = text.find("-----", labelStart);
    if (labelEnd == std::string_view::npos) {
        error = "truncated PEM: the BEGIN line does not end";
        return false;
    }
    std::string label(text.substr(labelStart, labelEnd - labelStart));
    std::string endLine = "-----END " + label + "-----";
    std::size_t end = text.find(endLine, labelEnd);
    if (end == std::string_view::npos) {
        error = "truncated PEM: no \"" + endLine + "\" line";
        return false;
    }
    if (std::string why = refused_label(label); !why.empty()) {
        error = why;
        return false;
    }
    // The block handed over runs from BEGIN through the END line, and the decoder is given the
    // label it must find there.
    gnutls_datum_t block = datum(text.substr(begin, end + endLine.size() - begin));
    OwnedDatum der;
    if (gnutls_pem_base64_decode2(label.c_str(), &block, &der.value) != 0) {
        error = "the PEM " + label + " block is not valid base64";
        return false;
    }
    // The decoded bytes then meet the same rules as a DER file, one whole element included.
    return import_der(der.view(), imported, error);
}

} // namespace

bool import_entry(std::string_view bytes, Imported& imported, std::string& error) {
    // Cleared first and again on failure, so no kind, data or secret of a half-read entry is left
    // behind.
    imported = Imported{};
    if (bytes.empty()) {
        error = "the file is empty";
        return false;
    }
    // "-----BEGIN " anywhere in the bytes makes them PEM.
    std::size_t begin = bytes.find("-----BEGIN ");
    bool ok = begin != std::string_view::npos ? import_pem(bytes, begin, imported, error)
                                              : import_der(bytes, imported, error);
    if (!ok) {
        imported = Imported{};
    }
    return ok;
}

std::string public_value_node(std::string_view publicValue) {
    unsigned char digest[16];
    // A node is the 16-byte MD5 digest of the value; empty when hashing fails.
    if (gnutls_hash_fast(GNUTLS_DIG_MD5, publicValue.data(), publicValue.size(), digest) != 0) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string certificate_node(std::string_view der) {
    return public_value_node(der); // the same digest, of other bytes
}

namespace {

std::string pem(const char* label, std::string_view der) {
    gnutls_datum_t in = datum(der);
    OwnedDatum out;
    // Empty text when encoding fails.
    if (gnutls_pem_base64_encode2(label, &in, &out.value) != 0) {
        return {};
    }
    return std::string(out.view());
}

} // namespace

std::string public_value_pem(std::string_view publicValue) {
    // The prefix followed by the 32-byte value forms a DER SubjectPublicKeyInfo, what a PEM PUBLIC
    // KEY block holds.
    std::string der(reinterpret_cast<const char*>(kX25519PublicPrefix), sizeof kX25519PublicPrefix);
    der += publicValue;
    return pem("PUBLIC KEY", der);
}

std::string certificate_pem(std::string_view der) {
    return pem("CERTIFICATE", der);
}

} // namespace vorn::keymgr
