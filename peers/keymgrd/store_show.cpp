/*
 * Prints the password state, any damage notice, then each entry with its attributes, through
 * store.iterate.
 */
#include "store_show.h"

#include "hex_text.h"
#include "text_escape.h"

namespace vorn::keymgr {

bool show_store(KeyStore& store, std::FILE* out) {
    // Attributes alone show as they always have.
    static const char* const kKinds[] = {" kind=key", " kind=certificate", " kind=public", ""};
    static const char* const kPassword[] = {"none", "set", "damaged"};
    // The index is password_row()'s enum value, in the order none, set, damaged.
    std::fprintf(out, "password=%s\n", kPassword[static_cast<int>(store.password_row())]);
    if (!store.damage_notice().empty()) {
        std::fprintf(out, "damage=\"%s\"\n", escape(store.damage_notice()).c_str());
    }
    return store.iterate([&](const Entry& e) {
        std::fprintf(out, "certificate nsid=%u node=%s%s%s\n", e.nsid, to_hex(e.node).c_str(),
                     kKinds[e.kind], e.unreadable.empty() ? "" : " unreadable");
        for (const Attribute& a : e.attributes) {
            std::fprintf(out, "  attribute name=\"%s\" value=\"%s\"\n", escape(a.name).c_str(),
                         escape(a.value).c_str());
        }
        // Returning true keeps the iteration going, so the result is false only when the store
        // fails.
        return true;
    });
}

} // namespace vorn::keymgr
