/*
 * Reads just enough DER to pull a certificate's validity dates out without a full X.509 parser.
 * take_der splits one tag-length-value element off the front of a view and moves the view past it.
 * certificate_validity walks the Certificate and TBSCertificate sequences with it, skips the
 * fields ahead of the validity and hands back its two time elements, each as its tag and raw
 * content.
 */
#include "der_reader.h"

#include <cstddef>

namespace vorn::keymgr {

bool take_der(std::string_view& bytes, DerElement& element) {
    // High tag numbers (low five bits all ones) are refused, so every tag read here is one byte.
    if (bytes.size() < 2 || (static_cast<unsigned char>(bytes[0]) & 0x1f) == 0x1f) {
        return false;
    }
    auto first = static_cast<unsigned char>(bytes[1]);
    std::size_t header = 2;
    std::size_t length = first;
    // Long form: 0x82 0x01 0x0a gives two length bytes, a length of 266 and a header of 4; 0x80,
    // the indefinite length, is refused by count == 0.
    if (first >= 0x80) {
        // Four length bytes are more than any certificate; a size_t of 32 bits holds them.
        std::size_t count = first & 0x7f;
        if (count == 0 || count > 4 || bytes.size() < 2 + count) {
            return false;
        }
        length = 0;
        for (std::size_t i = 0; i < count; ++i) {
            length = (length << 8) | static_cast<unsigned char>(bytes[2 + i]);
        }
        header += count;
    }
    // Compared with what is left after the header, which the checks above keep within the view, so
    // no sum can overflow.
    if (length > bytes.size() - header) {
        return false;
    }
    element.tag = static_cast<unsigned char>(bytes[0]);
    element.content = bytes.substr(header, length);
    bytes.remove_prefix(header + length);
    return true;
}

bool certificate_validity(std::string_view certificate, DerElement& notBefore,
                          DerElement& notAfter) {
    constexpr unsigned char kSequence = 0x30;
    constexpr unsigned char kExplicitVersion = 0xa0;
    DerElement outer;
    DerElement tbs;
    if (!take_der(certificate, outer) || outer.tag != kSequence || !take_der(outer.content, tbs) ||
        tbs.tag != kSequence) {
        return false;
    }
    std::string_view fields = tbs.content;
    DerElement field;
    if (!take_der(fields, field)) {
        return false;
    }
    // After the version (optional): serial, signature algorithm, issuer, then validity.
    for (int skip = field.tag == kExplicitVersion ? 3 : 2; skip > 0; --skip) {
        if (!take_der(fields, field)) {
            return false;
        }
    }
    DerElement validity;
    if (!take_der(fields, validity) || validity.tag != kSequence) {
        return false;
    }
    return take_der(validity.content, notBefore) && take_der(validity.content, notAfter);
}

} // namespace vorn::keymgr
