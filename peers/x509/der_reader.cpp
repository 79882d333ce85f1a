#include "der_reader.h"

#include <cstddef>
#include <cstdint>

namespace vorn::x509 {

bool take_der(std::string_view& bytes, DerElement& element) {
    if (bytes.size() < 2 || (static_cast<unsigned char>(bytes[0]) & 0x1f) == 0x1f) {
        return false;
    }
    auto first = static_cast<unsigned char>(bytes[1]);
    std::size_t header = 2;
    std::size_t length = first;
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
    if (length > bytes.size() - header) {
        return false;
    }
    element.tag = static_cast<unsigned char>(bytes[0]);
    element.content = bytes.substr(header, length);
    bytes.remove_prefix(header + length);
    return true;
}

std::string oid_text(std::string_view content) {
    std::string text;
    std::uint64_t arc = 0;
    bool first = true;
    for (std::size_t at = 0; at < content.size(); ++at) {
        const auto byte = static_cast<unsigned char>(content[at]);
        // A leading 0x80 pads an arc, which DER forbids; seven more bits must still fit.
        if ((arc == 0 && byte == 0x80) || arc > (UINT64_MAX >> 7)) {
            return {};
        }
        arc = (arc << 7) | (byte & 0x7f);
        if ((byte & 0x80) != 0) {
            continue;
        }
        if (first) {
            // The first arc holds two: 0 to 2, then the second.
            const std::uint64_t top = arc < 80 ? arc / 40 : 2;
            text = std::to_string(top) + "." + std::to_string(arc - top * 40);
            first = false;
        } else {
            text += "." + std::to_string(arc);
        }
        arc = 0;
    }
    const bool whole = !content.empty() && (static_cast<unsigned char>(content.back()) & 0x80) == 0;
    return whole ? text : std::string();
}

namespace {

constexpr unsigned char kSequence = 0x30;

// The fields of a DER certificate's to-be-signed part after its version (when present):
// serial, signature algorithm, issuer, validity, subject, and the rest.
bool tbs_fields(std::string_view certificate, std::string_view& fields) {
    constexpr unsigned char kExplicitVersion = 0xa0;
    DerElement outer;
    DerElement tbs;
    if (!take_der(certificate, outer) || outer.tag != kSequence || !take_der(outer.content, tbs) ||
        tbs.tag != kSequence) {
        return false;
    }
    fields = tbs.content;
    std::string_view rest = fields;
    DerElement first;
    if (!take_der(rest, first)) {
        return false;
    }
    if (first.tag == kExplicitVersion) {
        fields = rest;
    }
    return true;
}

// Takes the element at the start of fields, giving its whole DER (header included).
bool take_whole(std::string_view& fields, DerElement& element, std::string_view& whole) {
    const std::string_view before = fields;
    if (!take_der(fields, element)) {
        return false;
    }
    whole = before.substr(0, before.size() - fields.size());
    return true;
}

} // namespace

bool certificate_validity(std::string_view certificate, DerElement& notBefore,
                          DerElement& notAfter) {
    std::string_view fields;
    DerElement field;
    // Serial, signature algorithm and issuer, then the validity.
    if (!tbs_fields(certificate, fields) || !take_der(fields, field) || !take_der(fields, field) ||
        !take_der(fields, field)) {
        return false;
    }
    DerElement validity;
    if (!take_der(fields, validity) || validity.tag != kSequence) {
        return false;
    }
    return take_der(validity.content, notBefore) && take_der(validity.content, notAfter);
}

bool certificate_names_der(std::string_view certificate, std::string_view& issuer,
                           std::string_view& subject) {
    std::string_view fields;
    DerElement field;
    // Serial and signature algorithm, the issuer, the validity, then the subject.
    return tbs_fields(certificate, fields) && take_der(fields, field) && take_der(fields, field) &&
           take_whole(fields, field, issuer) && field.tag == kSequence && take_der(fields, field) &&
           take_whole(fields, field, subject) && field.tag == kSequence;
}

} // namespace vorn::x509
