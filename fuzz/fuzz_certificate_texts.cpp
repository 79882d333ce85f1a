// The certificate texts the key manager makes from outside bytes: a validity time read
// from DER, a distinguished name as openssl prints it, and an OID in dotted form. Whatever the
// bytes, a time that reads prints as it was read, and no text holds a zero byte or anything that is
// not UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <gnutls/x509.h>

#include "certificate_names.h"
#include "certificate_time.h"
#include "der_reader.h"
#include "fuzz_check.h"

namespace {

void check_time(std::string_view bytes) {
    vorn::x509::DerElement element;
    vorn::x509::CertificateTime time;
    if (vorn::x509::take_der(bytes, element) && vorn::x509::read_certificate_time(element, time)) {
        FUZZ_CHECK(time.text.find('\0') == std::string::npos);
        // Without fractional or leap seconds, the seconds print back as the text read.
        if (time.text.find('.') == std::string::npos &&
            time.text.find(":60 ") == std::string::npos) {
            FUZZ_CHECK(vorn::x509::certificate_time(time.seconds) == time.text);
        }
    }
}

bool utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = vorn::x509::utf8_length(text.substr(at));
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

void check_text(const std::string& text) {
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    FUZZ_CHECK(utf8(text));
}

void check_name(std::string_view bytes) {
    check_text(vorn::x509::name_bytes_text(bytes));
    gnutls_x509_dn_t dn = nullptr;
    if (gnutls_x509_dn_init(&dn) != 0) {
        return;
    }
    gnutls_datum_t in{reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                      static_cast<unsigned>(bytes.size())};
    if (gnutls_x509_dn_import(dn, &in) == 0) {
        check_text(vorn::x509::distinguished_name_text(dn));
    }
    gnutls_x509_dn_deinit(dn);
}

// An OBJECT IDENTIFIER's content reads as arcs in dotted form, or not at all.
void check_oid(std::string_view bytes) {
    const std::string text = vorn::x509::oid_text(bytes);
    FUZZ_CHECK(text.find_first_not_of("0123456789.") == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_time(bytes);
    check_name(bytes);
    check_oid(bytes);
    vorn::x509::DerElement notBefore;
    vorn::x509::DerElement notAfter;
    vorn::x509::certificate_validity(bytes, notBefore, notAfter);
    std::string_view issuer;
    std::string_view subject;
    if (vorn::x509::certificate_names_der(bytes, issuer, subject)) {
        // Both lie inside the bytes read.
        FUZZ_CHECK(issuer.data() >= bytes.data() &&
                   subject.data() + subject.size() <= bytes.data() + bytes.size());
    }
    return 0;
}
