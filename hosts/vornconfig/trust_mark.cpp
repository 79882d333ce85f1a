/*
 * Derives a certificate's mark from its TRUST attribute: judged when the attribute is present,
 * trusted when it reads "trusted (ANCHOR)" with a non-empty anchor.
 */
#include "trust_mark.h"

#include "workflows.h"

namespace vornconfig {

namespace {

constexpr std::string_view kTrusted = "trusted (";

} // namespace

std::string trust_anchor(const std::string& verdict) {
    // back() is reached only after the prefix matched, so the verdict is not empty there.
    if (verdict.rfind(kTrusted, 0) != 0 || verdict.back() != ')') {
        return {};
    }
    // "trusted (CN = Root)" gives "CN = Root"; "trusted ()" gives an empty anchor, which
    // trust_mark counts as untrusted.
    return verdict.substr(kTrusted.size(), verdict.size() - kTrusted.size() - 1);
}

TrustMark trust_mark(const kmi_certificate& entry) {
    TrustMark mark;
    // Any kind but a certificate keeps the unjudged defaults.
    if (entry.kind != KMI_KIND_CERTIFICATE) {
        return mark;
    }
    mark.verdict = attribute_value(entry, "TRUST");
    mark.judged = !mark.verdict.empty();
    mark.trusted = !trust_anchor(mark.verdict).empty();
    return mark;
}

std::string trust_mark_text(const TrustMark& mark) {
    if (!mark.judged) {
        return {};
    }
    return (mark.trusted ? "[ok] " : "[!] ") + mark.verdict;
}

} // namespace vornconfig
