#include "verify_command.h"

#include "encoding.h"
#include "trust_mark.h"
#include "workflows.h"

namespace vornconfig {

namespace {

constexpr const char* kUsage = "usage: vornconfig verify NSID:NODE";

const kmi_certificate* find_entry(const std::vector<kmi_certificate>& entries,
                                  const vorn_name_t& name) {
    for (const kmi_certificate& entry : entries) {
        if (entry_name_text(entry.name) == entry_name_text(name)) {
            return &entry;
        }
    }
    return nullptr;
}

// The stored certificate whose subject is the issuer of certificate, not itself.
const kmi_certificate* stored_issuer(const std::vector<kmi_certificate>& entries,
                                     const kmi_certificate& certificate) {
    const std::string issuer = attribute_value(certificate, "ISSUER");
    if (issuer == attribute_value(certificate, "SUBJECT")) {
        return nullptr;
    }
    for (const kmi_certificate& entry : entries) {
        if (entry.kind == KMI_KIND_CERTIFICATE && &entry != &certificate &&
            attribute_value(entry, "SUBJECT") == issuer) {
            return &entry;
        }
    }
    return nullptr;
}

// "DEPTH NAME SUBJECT" from the certificate up, then the anchor, or the issuer that is
// neither stored nor an anchor.
void print_chain(std::FILE* out, const std::vector<kmi_certificate>& entries,
                 const kmi_certificate& certificate, const std::string& anchor) {
    constexpr int kMaxDepth = 16;
    const kmi_certificate* top = &certificate;
    int depth = 0;
    for (const kmi_certificate* link = top; link != nullptr && depth < kMaxDepth;
         link = stored_issuer(entries, *link), ++depth) {
        top = link;
        print_utf8_text(out, std::to_string(depth) + " " + entry_name_text(link->name) + " " +
                                 attribute_value(*link, "SUBJECT") + "\n");
    }
    const std::string subject = attribute_value(*top, "SUBJECT");
    const std::string issuer = attribute_value(*top, "ISSUER");
    if (!anchor.empty() && anchor != subject) {
        print_utf8_text(out, std::to_string(depth) + " anchor " + anchor + "\n");
    } else if (anchor.empty() && issuer != subject) {
        print_utf8_text(out, std::to_string(depth) + " missing " + issuer + "\n");
    }
}

} // namespace

Outcome verify_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    vorn_name_t name{};
    if (arguments.size() != 2 || !parse_entry_name(arguments[1], name)) {
        put_text(err, std::string("vornconfig: ") + kUsage + "\n");
        return {Ending::usage, 0};
    }
    std::vector<kmi_certificate> entries;
    const WorkflowResult listed = list_entries(entries);
    if (listed.status != Status::done) {
        for (const std::string& line : listed.lines) {
            put_text(err, "vornconfig: " + line + "\n");
        }
        return {Ending::ran, static_cast<int>(listed.status)};
    }
    const kmi_certificate* certificate = find_entry(entries, name);
    if (certificate == nullptr || certificate->kind != KMI_KIND_CERTIFICATE) {
        put_text(err, "vornconfig: no certificate is stored as " + arguments[1] + "\n");
        return {Ending::ran, static_cast<int>(Status::failed)};
    }
    const TrustMark mark = trust_mark(*certificate);
    print_chain(out, entries, *certificate, trust_anchor(mark.verdict));
    print_utf8_text(out, "trust=" + mark.verdict + "\n");
    if (!mark.trusted) {
        put_text(err, "vornconfig: " + entry_name_text(certificate->name) + " is not trusted\n");
        return {Ending::ran, static_cast<int>(Status::failed)};
    }
    return {Ending::ran, 0};
}

} // namespace vornconfig
