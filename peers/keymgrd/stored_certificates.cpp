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

} // namespace vorn::keymgr
