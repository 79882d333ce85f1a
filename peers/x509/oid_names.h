// Tables that give OIDs openssl's names, for the texts that show certificates as openssl
// prints them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vorn::x509 {

struct OidName {
    std::string_view oid;
    const char* name;
};

// The name table gives oid, else the OID itself.
inline std::string table_name(std::span<const OidName> table, std::string_view oid) {
    for (const OidName& entry : table) {
        if (entry.oid == oid) {
            return entry.name;
        }
    }
    return std::string(oid);
}

} // namespace vorn::x509
