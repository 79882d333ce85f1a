#include "entry_rows.h"

#include <algorithm>
#include <tuple>

#include "../commands.h"
#include "vorn/tables.h"

namespace vornconfig {

namespace {

const char* kind_text(kmi_kind kind) {
    switch (kind) {
    case KMI_KIND_KEY:
        return "Private key";
    case KMI_KIND_CERTIFICATE:
        return "Certificate";
    case KMI_KIND_PUBLIC:
        return "Public value";
    case KMI_KIND_ATTRIBUTES:
        break;
    }
    return "Attributes";
}

std::string name_space_text(std::uint8_t nsid) {
    const char* name = vorn_nsid_name(nsid);
    return name ? name : "name space " + std::to_string(nsid);
}

// The key manager stores a certificate's dates under one of these names.
std::string validity_text(const kmi_certificate& entry) {
    const std::string from = attribute_value(entry, "NOT BEFORE");
    const std::string until = attribute_value(entry, "NOT AFTER");
    if (!from.empty() || !until.empty()) {
        return from + " \u2013 " + until;
    }
    return attribute_value(entry, "VALIDITY");
}

int kind_order(kmi_kind kind) {
    return kind == KMI_KIND_KEY ? 0 : 1;
}

} // namespace

std::vector<EntryRow> entry_rows(const std::vector<kmi_certificate>& entries) {
    std::vector<EntryRow> rows;
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const kmi_certificate& entry = entries[i];
        rows.push_back({kind_text(entry.kind), name_space_text(entry.name.nsid),
                        node_text(entry.name), attribute_value(entry, "DESCRIPTION"),
                        validity_text(entry), i});
    }
    std::stable_sort(rows.begin(), rows.end(), [&entries](const EntryRow& a, const EntryRow& b) {
        const kmi_certificate& x = entries[a.index];
        const kmi_certificate& y = entries[b.index];
        return std::tuple(kind_order(x.kind), x.name.nsid, node_text(x.name)) <
               std::tuple(kind_order(y.kind), y.name.nsid, node_text(y.name));
    });
    return rows;
}

} // namespace vornconfig
