/*
 * Reads and writes entry names as text. entry_name_key gives the NSID:HEX form and entry_name_text
 * the shown form. entry_name_problem splits NSID:NODE at its colon and passes the node to
 * node_text_problem. All of them take node lengths from node_length, so a name space takes the
 * same number of bytes whether it is written or read. A failure comes back as a sentence, built
 * with node_form and hex_problem, that shows the text and the form expected. An empty string means
 * success, and the output parameters are written only then.
 */
#include "entry_name.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "hex_text.h"

namespace vorn::keymgr {

namespace {

constexpr int kAddressBytes = 4;
constexpr int kDigestBytes = 16;

// How a node of name space nsid is written, for a person told that one is not.
std::string node_form(std::uint8_t nsid) {
    // Twice the byte length gives the count of hex digits: 8 for name space 1, 32 for name space
    // 8. Clamping at 0 keeps a name space with length -1 from showing -2.
    const std::string digits = std::to_string(2 * std::max(node_length(nsid), 0));
    if (nsid == KMI_NSID_ADDRESS) {
        return "name space 1 takes an IPv4 address written in full (192.0.2.7) or " + digits +
               " hex digits";
    }
    return "name space " + std::to_string(nsid) + " takes " + digits +
           " hex digits, with or without dashes";
}

// Why text, holding no dotted address, is not the hex of a node of that length; digits is
// text without its 0x prefix.
std::string hex_problem(std::string_view text, std::string_view digits, std::uint8_t nsid) {
    std::size_t count = 0;
    for (const char c : digits) {
        // Dashes are skipped, as the reader drops them, and the first other byte that is not hex
        // is reported. For example, text '0xc0g0' has digits 'c0g0' and reports 'g'.
        if (c != '-' && hex_digit(c) < 0) {
            return std::string(text) + " holds '" + std::string(1, c) +
                   "', which is no hex digit (" + node_form(nsid) + ")";
        }
        count += c == '-' ? 0 : 1;
    }
    // Every byte was a hex digit or a dash, so only the count can be wrong: 'c0000' in name space
    // 1 has 5 digits where 8 are taken.
    return std::string(text) + " has " + std::to_string(count) + " hex digits (" + node_form(nsid) +
           ")";
}

} // namespace

const char* kind_text(kmi_kind kind) {
    switch (kind) {
    case KMI_KIND_KEY:
        return "private key";
    case KMI_KIND_CERTIFICATE:
        return "certificate";
    case KMI_KIND_PUBLIC:
        return "public value";
    case KMI_KIND_ATTRIBUTES:
        return "attributes";
    }
    return "unknown";
}

// Name space 0 takes an empty node. Any number other than 0, 1 and 8 gives -1, which node_form and
// entry_name_text clamp to 0 and node_text_problem refuses.
int node_length(std::uint8_t nsid) {
    switch (nsid) {
    case 0:
        return 0;
    case KMI_NSID_ADDRESS:
        return kAddressBytes;
    case KMI_NSID_DIGEST:
        return kDigestBytes;
    default:
        return -1;
    }
}

// The node is written whole, whatever its length; only entry_name_text pads or cuts it to the name
// space's length.
std::string entry_name_key(std::uint8_t nsid, std::string_view node) {
    return std::to_string(nsid) + ":" + to_hex(node);
}

std::string entry_name_text(std::uint8_t nsid, std::string_view node) {
    char address[INET_ADDRSTRLEN] = {};
    // The dotted form is used only for a node of exactly 4 bytes. A 3-byte node c0 00 02 in name
    // space 1 falls through, is padded to c0 00 02 00, and reads 1:c0000200.
    if (nsid == KMI_NSID_ADDRESS && node.size() == kAddressBytes &&
        inet_ntop(AF_INET, node.data(), address, sizeof address) != nullptr) {
        return "1:" + std::string(address);
    }
    // As long as the name space takes: a node stored short reads as its bytes and zeros,
    // one of a name space entries are not named in as nothing.
    std::string bytes(node.substr(0, std::max(node_length(nsid), 0)));
    bytes.resize(std::max(node_length(nsid), 0));
    std::string text = std::to_string(nsid) + ":";
    // Each step takes two bytes, which gives groups of four digits. Only name space 8 puts dashes
    // between the groups, so 16 digest bytes make eight groups.
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        if (nsid == KMI_NSID_DIGEST && at > 0) {
            text += '-';
        }
        text += to_hex(std::string_view(bytes).substr(at, 2));
    }
    return text;
}

std::string node_text_problem(std::string_view text, std::uint8_t nsid, std::string& node) {
    const int length = node_length(nsid);
    // Refusing here comes first, so no node text is ever parsed for a name space without a length.
    if (length < 0) {
        return "name space " + std::to_string(nsid) +
               " is not one entries are named in (1 \"IPv4 Address\", 8 \"MD5/UDH\", ...)";
    }
    // In name space 0 an empty text passes on to the hex path, where zero digits match zero bytes
    // and node becomes empty.
    if (text.empty() && length > 0) {
        return "the node after the colon is missing (" + node_form(nsid) + ")";
    }
    // A dotted address in full: the short forms ("10.1") name another host than meant.
    if (text.find('.') != std::string_view::npos) {
        if (nsid != KMI_NSID_ADDRESS) {
            return std::string(text) +
                   " is an address, and only name space 1 names entries by address";
        }
        in_addr address{};
        // With AF_INET, inet_pton takes only four decimal parts, so '10.1' is refused here.
        if (inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) {
            return std::string(text) + " is not an IPv4 address written in full (four numbers "
                                       "0-255)";
        }
        node.assign(reinterpret_cast<const char*>(&address.s_addr), kAddressBytes);
        return "";
    }
    std::string_view digits = text;
    // A bare '0x' is not stripped, so its 'x' is later reported by hex_problem as no hex digit.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    }
    std::string plain;
    for (const char c : digits) {
        if (c != '-') {
            plain += c;
        }
    }
    std::string parsed;
    // Dashes may stand anywhere: 'c0-0002-07' becomes c0000207, the 8 digits name space 1 takes.
    // from_hex still refuses any byte left that is not hex.
    if (plain.size() != 2 * static_cast<std::size_t>(length) || !from_hex(plain, parsed)) {
        return hex_problem(text, digits, nsid);
    }
    node = parsed;
    return "";
}

std::string entry_name_problem(std::string_view text, std::uint8_t& nsid, std::string& node) {
    std::string form = std::string(text) +
                       " is not an entry name: one is written NSID:NODE, e.g. "
                       "1:192.0.2.7, 1:c0000207 or 8: and 32 hex digits, with or "
                       "without dashes";
    const auto colon = text.find(':');
    // The number before the first colon has one to three digits, so ':1' and '1234:...' get the
    // general message.
    if (colon == std::string_view::npos || colon == 0 || colon > 3) {
        return form;
    }
    int number = 0;
    for (const char c : text.substr(0, colon)) {
        if (c < '0' || c > '9') {
            return form;
        }
        number = number * 10 + (c - '0');
    }
    // Three digits reach 999, so 256 to 999 get their own message rather than wrapping in the
    // uint8_t cast.
    if (number > 255) {
        return std::string(text) + ": a name space is a number from 0 to 255";
    }
    std::string parsed;
    const auto space = static_cast<std::uint8_t>(number);
    if (std::string why = node_text_problem(text.substr(colon + 1), space, parsed); !why.empty()) {
        return std::string(text) + ": " + why;
    }
    nsid = space;
    node = parsed;
    return "";
}

} // namespace vorn::keymgr
