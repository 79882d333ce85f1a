#include "verify_command.h"

#include <cctype>

#include "encoding.h"
#include "trust_mark.h"
#include "workflows.h"

namespace vornconfig {

namespace {

constexpr const char* kUsage = "usage: vornconfig verify NSID:NODE";

// "DEPTH NAME SUBJECT" from the certificate up, then the anchor, or the issuer that is
// neither stored nor an anchor.
void print_chain(std::FILE* out, const std::vector<kmi_chain_link>& links,
                 const std::string& anchor) {
    int depth = 0;
    for (const kmi_chain_link& link : links) {
        print_utf8_text(out, std::to_string(depth) + " " + entry_name_text(link.name) + " " +
                                 link.subject + "\n");
        ++depth;
    }
    const kmi_chain_link& top = links.back();
    if (!anchor.empty() && anchor != top.subject) {
        print_utf8_text(out, std::to_string(depth) + " anchor " + anchor + "\n");
    } else if (anchor.empty() && top.issuer != top.subject) {
        print_utf8_text(out, std::to_string(depth) + " missing " + top.issuer + "\n");
    }
}

// Whether a name, as the key manager shows it, holds a byte written \XX: a zero or other
// control byte, or one that is no valid text. Such a name may not be the one it seems
// (a viewer that stops at the zero shows less of it).
bool shows_escaped_byte(const std::string& text) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != '\\') {
            continue;
        }
        if (at + 2 < text.size() && hex(text[at + 1]) && hex(text[at + 2])) {
            return true;
        }
        ++at; // an escaped character: \\ or \"
    }
    return false;
}

// One line on err naming the certificate's names that hold such bytes, if any does.
void warn_of_odd_names(std::FILE* err, const kmi_certificate& certificate) {
    std::string names;
    int count = 0;
    for (const char* attribute : {"SUBJECT", "ISSUER", "SUBJECT ALTERNATIVE NAME"}) {
        for (const auto& [name, value] : certificate.attributes) {
            if (name == attribute && shows_escaped_byte(value)) {
                names += (names.empty() ? "" : ", ") + name;
                ++count;
                break;
            }
        }
    }
    if (!names.empty()) {
        put_text(err, "vornconfig: warning: " + entry_name_text(certificate.name) + ": " + names +
                          (count == 1 ? " holds" : " hold") +
                          " a zero byte or bytes that are not text (shown as \\XX); the "
                          "name may not be what it seems\n");
    }
}

// Each line of a result that did not finish, on err.
Outcome refused(std::FILE* err, const WorkflowResult& result) {
    for (const std::string& line : result.lines) {
        put_text(err, "vornconfig: " + line + "\n");
    }
    return {Ending::ran, static_cast<int>(result.status)};
}

} // namespace

Outcome verify_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    vorn_name_t name{};
    if (arguments.size() != 2 || !entry_name_problem(arguments[1], name).empty()) {
        if (arguments.size() == 2) {
            put_text(err, "vornconfig: " + entry_name_problem(arguments[1], name) + "\n");
        }
        put_text(err, std::string("vornconfig: ") + kUsage + "\n");
        return {Ending::usage, 0};
    }
    kmi_certificate certificate;
    bool found = false;
    if (WorkflowResult looked = look_up_entry(name, certificate, found);
        looked.status != Status::done) {
        return refused(err, looked);
    }
    std::vector<kmi_chain_link> links;
    if (found && certificate.kind == KMI_KIND_CERTIFICATE) {
        if (WorkflowResult chained = certificate_chain(name, links);
            chained.status != Status::done) {
            return refused(err, chained);
        }
    }
    if (links.empty()) {
        put_text(err, "vornconfig: no certificate is stored as " + arguments[1] + "\n");
        return {Ending::ran, static_cast<int>(Status::failed)};
    }
    const TrustMark mark = trust_mark(certificate);
    print_chain(out, links, trust_anchor(mark.verdict));
    print_utf8_text(out, "trust=" + mark.verdict + "\n");
    warn_of_odd_names(err, certificate);
    if (!mark.trusted) {
        put_text(err, "vornconfig: " + entry_name_text(certificate.name) + " is not trusted\n");
        return {Ending::ran, static_cast<int>(Status::failed)};
    }
    return {Ending::ran, 0};
}

} // namespace vornconfig
