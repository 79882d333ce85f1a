/*
 * Turns X.509 names and their attribute values into text in openssl's style.
 * distinguished_name_text walks a GnuTLS DN one RDN and one attribute at a time, names each
 * attribute type from kTypeNames, and passes each value with its ASN.1 tag to value_text.
 * value_text splits the value into characters by the tag's width, escapes ASCII as openssl does,
 * and re-encodes other characters as UTF-8. When the bytes are not a string it falls back to "#"
 * and the DER in hex. utf8_length and name_bytes_text also serve alternative names, whose bytes
 * carry no tag.
 */
#include "certificate_names.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "oid_names.h"

namespace vorn::x509 {

namespace {

// openssl's short names of the attribute types names hold.
constexpr OidName kTypeNames[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.4", "SN"},
    {"2.5.4.5", "serialNumber"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"2.5.4.9", "street"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.12", "title"},
    {"2.5.4.13", "description"},
    {"2.5.4.14", "searchGuide"},
    {"2.5.4.15", "businessCategory"},
    {"2.5.4.16", "postalAddress"},
    {"2.5.4.17", "postalCode"},
    {"2.5.4.18", "postOfficeBox"},
    {"2.5.4.19", "physicalDeliveryOfficeName"},
    {"2.5.4.20", "telephoneNumber"},
    {"2.5.4.21", "telexNumber"},
    {"2.5.4.22", "teletexTerminalIdentifier"},
    {"2.5.4.23", "facsimileTelephoneNumber"},
    {"2.5.4.24", "x121Address"},
    {"2.5.4.25", "internationaliSDNNumber"},
    {"2.5.4.26", "registeredAddress"},
    {"2.5.4.27", "destinationIndicator"},
    {"2.5.4.28", "preferredDeliveryMethod"},
    {"2.5.4.29", "presentationAddress"},
    {"2.5.4.30", "supportedApplicationContext"},
    {"2.5.4.31", "member"},
    {"2.5.4.32", "owner"},
    {"2.5.4.33", "roleOccupant"},
    {"2.5.4.34", "seeAlso"},
    {"2.5.4.35", "userPassword"},
    {"2.5.4.36", "userCertificate"},
    {"2.5.4.41", "name"},
    {"2.5.4.42", "GN"},
    {"2.5.4.43", "initials"},
    {"2.5.4.44", "generationQualifier"},
    {"2.5.4.45", "x500UniqueIdentifier"},
    {"2.5.4.46", "dnQualifier"},
    {"2.5.4.51", "houseIdentifier"},
    {"2.5.4.54", "dmdName"},
    {"2.5.4.65", "pseudonym"},
    {"2.5.4.72", "role"},
    {"2.5.4.97", "organizationIdentifier"},
    {"2.5.4.98", "c3"},
    {"2.5.4.99", "n3"},
    {"2.5.4.100", "dnsName"},
    {"1.2.840.113549.1.9.1", "emailAddress"},
    {"1.2.840.113549.1.9.2", "unstructuredName"},
    {"1.2.840.113549.1.9.8", "unstructuredAddress"},
    {"0.9.2342.19200300.100.1.1", "UID"},
    {"0.9.2342.19200300.100.1.3", "mail"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"1.3.6.1.4.1.311.60.2.1.1", "jurisdictionL"},
    {"1.3.6.1.4.1.311.60.2.1.2", "jurisdictionST"},
    {"1.3.6.1.4.1.311.60.2.1.3", "jurisdictionC"},
};

// ASN.1 universal tags of the string types a name may hold.
enum : unsigned {
    kUtf8String = 12,
    kNumericString = 18,
    kPrintableString = 19,
    kT61String = 20,
    kIa5String = 22,
    kUtcTime = 23,
    kGeneralizedTime = 24,
    kVisibleString = 26,
    kUniversalString = 28,
    kBmpString = 30,
};

// Encodes one code point as 1 to 4 UTF-8 bytes depending on its size: 0xE9 becomes C3 A9, and
// 0x1F600 becomes F0 9F 98 80. Callers pass only values up to 0x10FFFF.
void append_utf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xc0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xe0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// The bytes a character of a value takes: 1 (UTF-8 kept as it is, or Latin-1), 2 (UCS-2),
// 4 (UCS-4); 0 for a type shown as its DER.
std::size_t character_width(unsigned tag) {
    // UTF-8 is split byte by byte here and reassembled in value_text. T61String bytes are read as
    // Latin-1. Any other tag, including a SEQUENCE or SET, gives 0, and the value is dumped.
    switch (tag) {
    case kUtf8String:
    case kNumericString:
    case kPrintableString:
    case kT61String:
    case kIa5String:
    case kUtcTime:
    case kGeneralizedTime:
    case kVisibleString:
        return 1;
    case kBmpString:
        return 2;
    case kUniversalString:
        return 4;
    default:
        return 0;
    }
}

// The characters of a string value; false when it does not split into whole ones.
bool characters(unsigned tag, std::string_view bytes, std::vector<char32_t>& out) {
    // Characters are read big-endian, so BMP bytes 00 E9 give 0xE9. A BMPString of odd length, or
    // a UniversalString value above 0x10FFFF, fails and sends the value to dumped.
    std::size_t width = character_width(tag);
    if (width == 0 || bytes.size() % width != 0) {
        return false;
    }
    for (std::size_t at = 0; at < bytes.size(); at += width) {
        char32_t c = 0;
        for (std::size_t i = 0; i < width; ++i) {
            c = (c << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        if (c > 0x10ffff) {
            return false;
        }
        out.push_back(c);
    }
    return true;
}

// The value as "#" and its DER in hex, as openssl shows a value that is not a string.
std::string dumped(unsigned tag, std::string_view bytes) {
    // Rebuilds the element's DER from its tag and content. Tags 16 and 17 get the constructed bit
    // (0x30, 0x31). Lengths under 128 take one byte and longer ones take the long form, so 200
    // bytes become 81 C8.
    std::string der(1, static_cast<char>(tag == 16 || tag == 17 ? tag | 0x20 : tag));
    if (bytes.size() < 0x80) {
        der += static_cast<char>(bytes.size());
    } else {
        std::string length;
        for (std::size_t size = bytes.size(); size != 0; size >>= 8) {
            length.insert(length.begin(), static_cast<char>(size & 0xff));
        }
        der += static_cast<char>(0x80 | length.size());
        der += length;
    }
    der += bytes;
    std::string text = "#";
    char digits[3];
    for (unsigned char byte : der) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

// One ASCII character of a value at position `at` of `count`: escaped as openssl escapes
// it; `quote` set when the value needs quotes around it instead.
void append_ascii(std::string& text, char32_t c, std::size_t at, std::size_t count, bool& quote) {
    // Control characters and DEL become \XX, so a tab becomes \09. A quote or backslash is
    // prefixed with a backslash. A , + < > or ; anywhere, a space or # at the start, or a space at
    // the end is kept as it is and asks for quotes instead.
    if (c < 0x20 || c == 0x7f) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "\\%02X", static_cast<unsigned>(c));
        text += escaped;
        return;
    }
    if (c == '"' || c == '\\') {
        text += '\\';
    } else if (std::string_view(",+<>;").find(static_cast<char>(c)) != std::string_view::npos ||
               (at == 0 && (c == ' ' || c == '#')) || (at + 1 == count && c == ' ')) {
        quote = true;
    }
    text += static_cast<char>(c);
}

void append_escaped_byte(std::string& text, unsigned char byte) {
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "\\%02X", byte);
    text += escaped;
}

bool surrogate(char32_t c) {
    return c >= 0xd800 && c <= 0xdfff;
}

// For example, UTF8String bytes a,b come out as "a,b" in quotes because of the comma. A T61String
// byte 0xE9 comes out as its UTF-8 form C3 A9.
std::string value_text(unsigned tag, std::string_view bytes) {
    std::vector<char32_t> chars;
    if (!characters(tag, bytes, chars)) {
        return dumped(tag, bytes);
    }
    const std::size_t width = character_width(tag);
    std::string text;
    bool quote = false;
    for (std::size_t at = 0; at < chars.size(); ++at) {
        char32_t c = chars[at];
        if (c < 0x80) {
            append_ascii(text, c, at, chars.size(), quote);
        } else if (tag == kUtf8String) {
            // UTF-8 kept as it came; a byte of no valid character shown as \XX.
            const std::size_t length = utf8_length(bytes.substr(at));
            if (length == 0) {
                append_escaped_byte(text, static_cast<unsigned char>(c));
                continue;
            }
            text += bytes.substr(at, length);
            at += length - 1;
        } else if (tag == kBmpString && c < 0xdc00 && surrogate(c) && at + 1 < chars.size() &&
                   chars[at + 1] >= 0xdc00 && surrogate(chars[at + 1])) {
            // A UTF-16 pair is one character.
            append_utf8(text, 0x10000 + ((c - 0xd800) << 10) + (chars[at + 1] - 0xdc00));
            // The low half is used up together with the high one: D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600.
            ++at;
        } else if (surrogate(c)) {
            // Half a UTF-16 pair is no character: its bytes, as \XX each.
            for (std::size_t i = 0; i < width; ++i) {
                // at * width finds the character's bytes. width is 2 for BMPString and 4 for
                // UniversalString, whose surrogate code points also land here.
                append_escaped_byte(text, static_cast<unsigned char>(bytes[at * width + i]));
            }
        } else {
            append_utf8(text, c);
        }
    }
    return quote ? "\"" + text + "\"" : text;
}

} // namespace

// Returns the length of the one valid UTF-8 character at the start of bytes, or 0 when none starts
// there. Lead bytes C2-DF, E0-EF and F0-F4 announce 2, 3 and 4 bytes. C0, C1, F5 and above, and
// lone continuation bytes give 0, as does input too short for the announced length.
std::size_t utf8_length(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        c = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        c = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(i) & 0x3f);
    }
    // Overlong forms, surrogates and values past Unicode are no characters.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80 decodes to 0 under a 3-byte lead and is rejected as overlong. ED A0 80 gives
    // 0xD800, a surrogate, and is also rejected.
    return c < least[length] || c > 0x10ffff || surrogate(c) ? 0 : length;
}

// Shows raw name bytes that have no tag. A backslash is doubled, printable ASCII is kept, and a
// valid UTF-8 sequence is copied whole. Any other byte, such as a control or a stray 0x80-0xFF,
// becomes \XX, so a zero byte shows as \00 and does not end the text.
std::string name_bytes_text(std::string_view bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7f) {
            text += static_cast<char>(byte);
        } else if (const std::size_t length = byte >= 0x80 ? utf8_length(bytes.substr(at)) : 0;
                   length != 0) {
            text += bytes.substr(at, length);
            at += length - 1;
        } else {
            append_escaped_byte(text, byte);
        }
    }
    return text;
}

std::string attribute_type_name(std::string_view oid) {
    return table_name(kTypeNames, oid);
}

// Walks RDN index 0, 1, 2 and so on, and within each RDN the attribute index, until GnuTLS stops
// returning 0. An RDN with no attribute ends the walk. RDNs are joined by ", " and attributes of
// one RDN by " + ", as in "CN = a + O = b, C = c".
std::string distinguished_name_text(gnutls_x509_dn_t dn) {
    std::string text;
    gnutls_x509_ava_st ava{};
    for (int rdn = 0;; ++rdn) {
        int part = 0;
        for (; gnutls_x509_dn_get_rdn_ava(dn, rdn, part, &ava) == 0; ++part) {
            text += text.empty() ? "" : part == 0 ? ", " : " + ";
            // GnuTLS's OID text may or may not count a terminating zero.
            std::string_view oid(reinterpret_cast<const char*>(ava.oid.data), ava.oid.size);
            oid = oid.substr(0, oid.find('\0'));
            text += attribute_type_name(oid);
            text += " = ";
            text += value_text(
                ava.value_tag,
                std::string_view(reinterpret_cast<const char*>(ava.value.data), ava.value.size));
        }
        if (part == 0) {
            return text;
        }
    }
}

// Parses a DER Name with GnuTLS. It returns false when the DN cannot be created or the bytes do
// not import, and text is then left unchanged. The unique_ptr deinitialises dn on every return.
bool distinguished_name_text(std::string_view der, std::string& text) {
    gnutls_x509_dn_t dn = nullptr;
    if (gnutls_x509_dn_init(&dn) != 0) {
        return false;
    }
    const std::unique_ptr<gnutls_x509_dn_st, void (*)(gnutls_x509_dn_t)> owned(
        dn, gnutls_x509_dn_deinit);
    gnutls_datum_t in{reinterpret_cast<unsigned char*>(const_cast<char*>(der.data())),
                      static_cast<unsigned>(der.size())};
    if (gnutls_x509_dn_import(dn, &in) != 0) {
        return false;
    }
    text = distinguished_name_text(dn);
    return true;
}

} // namespace vorn::x509
