/*
 * Makes self-signed ECDSA P-256 certificates in memory with GnuTLS. A Key generates one private
 * key, and make builds, signs and exports one certificate under it. Each public function makes its
 * own Key, so all certificates of one bundle share a key and differ only in serial, name and
 * address.
 */
#include "certificates.h"

#include <ctime>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

namespace bench {

namespace {

// A self-signed certificate under key, naming address when it is not empty.
std::string make(gnutls_x509_privkey_t key, int serial, const std::string& address,
                 gnutls_x509_crt_fmt_t format) {
    gnutls_x509_crt_t crt = nullptr;
    gnutls_x509_crt_init(&crt);
    // The serial is written big-endian in four bytes, so serial 1 gives 00 00 00 01 and serial 258
    // gives 00 00 01 02.
    const unsigned char serialBytes[4] = {
        static_cast<unsigned char>(serial >> 24), static_cast<unsigned char>(serial >> 16),
        static_cast<unsigned char>(serial >> 8), static_cast<unsigned char>(serial)};
    const std::string name = "CN=bench peer " + std::to_string(serial);
    gnutls_x509_crt_set_version(crt, 3);
    gnutls_x509_crt_set_serial(crt, serialBytes, sizeof serialBytes);
    // The validity window opens an hour before the call and closes 365 days after it.
    gnutls_x509_crt_set_activation_time(crt, std::time(nullptr) - 3600);
    gnutls_x509_crt_set_expiration_time(crt, std::time(nullptr) + 365 * 86400);
    gnutls_x509_crt_set_dn(crt, name.c_str(), nullptr);
    if (!address.empty()) {
        // address is taken as the raw bytes of an IP address, four bytes for IPv4, not as dotted
        // text.
        gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_IPADDRESS, address.data(),
                                             static_cast<unsigned>(address.size()),
                                             GNUTLS_FSAN_APPEND);
    }
    gnutls_x509_crt_set_key(crt, key);
    // The certificate is signed with its own key, so its issuer is its subject.
    gnutls_x509_crt_sign2(crt, crt, key, GNUTLS_DIG_SHA256, 0);
    gnutls_datum_t out{};
    gnutls_x509_crt_export2(crt, format, &out);
    std::string bytes(reinterpret_cast<const char*>(out.data), out.size);
    gnutls_free(out.data);
    gnutls_x509_crt_deinit(crt);
    return bytes;
}

struct Key {
    gnutls_x509_privkey_t key = nullptr;
    Key() {
        gnutls_x509_privkey_init(&key);
        gnutls_x509_privkey_generate(key, GNUTLS_PK_ECDSA,
                                     GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0);
    }
    ~Key() { gnutls_x509_privkey_deinit(key); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
};

} // namespace

std::string anonymous_certificate_der() {
    const Key key;
    return make(key.key, 1, {}, GNUTLS_X509_FMT_DER);
}

std::string certificate_bundle(int count) {
    const Key key;
    std::string bundle;
    for (int n = 1; n <= count; ++n) {
        // n fills the low three bytes under 10, so n = 300 gives 10.0.1.44. Only the low 24 bits
        // of n appear.
        const std::string address = {10, static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                                     static_cast<char>(n)};
        // The PEM blocks are joined as they are, so the bundle is one string of count
        // certificates.
        bundle += make(key.key, n, address, GNUTLS_X509_FMT_PEM);
    }
    return bundle;
}

} // namespace bench
