#include "stored_certificates.h"

#include <string>
#include <vector>

#include "entry_import.h"

namespace vorn::keymgr {

bool redescribe_stored_certificates(KeyStore& store) {
    struct Described {
        std::uint8_t nsid;
        std::string node;
        std::vector<Attribute> attributes;
    };
    // Gathered first: setting an attribute may change the entries being walked.
    std::vector<Described> described;
    for (const Entry& entry : store.entries()) {
        Imported imported;
        std::string error;
        if (entry.kind == KMI_KIND_CERTIFICATE && entry.unreadable.empty() &&
            import_entry(entry.data, imported, error)) {
            described.push_back({entry.nsid, entry.node, std::move(imported.attributes)});
        }
    }
    bool all = true;
    for (const Described& entry : described) {
        for (const Attribute& attribute : entry.attributes) {
            all =
                store.set_attribute(entry.nsid, entry.node, attribute.name, attribute.value) && all;
        }
    }
    return all;
}

std::vector<std::string_view> stored_certificate_data(const KeyStore& store) {
    std::vector<std::string_view> data;
    for (const Entry& entry : store.entries()) {
        if (entry.kind == KMI_KIND_CERTIFICATE && entry.unreadable.empty()) {
            data.emplace_back(entry.data);
        }
    }
    return data;
}

std::vector<TrustVerdict> trust_verdicts(const KeyStore& store, const TrustAnchors& anchors,
                                         std::int64_t now) {
    const std::vector<std::string_view> others = stored_certificate_data(store);
    std::vector<TrustVerdict> verdicts;
    for (const Entry& entry : store.entries()) {
        if (entry.kind != KMI_KIND_CERTIFICATE || !entry.unreadable.empty()) {
            continue;
        }
        std::string verdict = anchors.verdict(entry.data, others, now);
        if (!verdict.empty()) {
            verdicts.push_back({entry.nsid, entry.node, std::move(verdict)});
        }
    }
    return verdicts;
}

void set_trust(KeyStore& store, const std::vector<TrustVerdict>& verdicts) {
    for (const TrustVerdict& verdict : verdicts) {
        if (store.find(verdict.nsid, verdict.node) != nullptr) {
            store.set_attribute(verdict.nsid, verdict.node, "TRUST", verdict.verdict);
        }
    }
}

} // namespace vorn::keymgr
