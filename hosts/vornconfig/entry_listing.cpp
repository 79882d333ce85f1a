/*
 * Builds the printed lines for one stored entry. The heading shows its kind, name, quoted
 * description and, when present, validity dates and a trust verdict; each attribute follows on its
 * own line. Every piece is marked as UTF-8 kept text or code-page text, so print_entry and
 * utf8_line can convert each kind of piece correctly.
 */
#include "entry_listing.h"

#include "encoding.h"
#include "hex_text.h"
#include "trust_mark.h"
#include "workflows.h"

namespace vornconfig {

namespace {

// Text as keymgrd --show writes it: quotes, backslashes and control bytes escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            // Other control bytes and DEL become \x with their hex, so byte 0x01 prints as \x
            // followed by to_hex of that byte.
            out += "\\x" + vorn::keymgr::to_hex(std::string(1, static_cast<char>(c)));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

const char* listed_kind(kmi_kind kind) {
    // Any kind other than key, certificate or public is shown as "attributes".
    return kind == KMI_KIND_KEY           ? "key"
           : kind == KMI_KIND_CERTIFICATE ? "certificate"
           : kind == KMI_KIND_PUBLIC      ? "public"
                                          : "attributes";
}

TextLine heading_line(const kmi_certificate& entry) {
    TextLine line = {{std::string(listed_kind(entry.kind)) +
                          " name=" + entry_name_text(entry.name) +
                          " description=" + quoted(attribute_value(entry, "DESCRIPTION")),
                      false}};
    for (const char* validity : {"NOT BEFORE", "NOT AFTER"}) {
        const std::string value = attribute_value(entry, validity);
        if (!value.empty()) {
            // The fifth character tells the two names apart: "NOT BEFORE"[4] is 'B' and "NOT
            // AFTER"[4] is 'A'.
            line.push_back({std::string(" ") + (validity[4] == 'B' ? "not_before=" : "not_after=") +
                                quoted(value),
                            true});
        }
    }
    // The verdict may name an anchor; it comes after the rest.
    if (const TrustMark mark = trust_mark(entry); mark.judged) {
        line.push_back({" trust=" + quoted(mark.verdict), true});
    }
    return line;
}

} // namespace

std::vector<TextLine> entry_listing(const kmi_certificate& entry) {
    std::vector<TextLine> lines = {heading_line(entry)};
    for (const auto& [name, value] : entry.attributes) {
        // The DESCRIPTION attribute is marked as code-page text and every other attribute as
        // UTF-8, so the description prints the same here as in the heading.
        lines.push_back({{"  attribute name=" + quoted(name) + " value=" + quoted(value),
                          name != "DESCRIPTION"}});
    }
    return lines;
}

std::string utf8_line(const TextLine& line) {
    std::string text;
    for (const TextPiece& piece : line) {
        // Code-page pieces are converted to UTF-8 and UTF-8 pieces kept as they are, giving one
        // UTF-8 line for a screen.
        text += piece.utf8 ? piece.text : code_page_in_utf8(piece.text);
    }
    return text;
}

} // namespace vornconfig
