/*
 * Turns key-manager entries into IPv4 address text and reads the host's own IPv4 addresses.
 * peer_address picks the address from the entry's kind, is_peer_address accepts only a unicast
 * address text, and host_addresses lists every address bound to a local interface.
 */
#include "peer_address.h"

#include <memory>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include "entry_name.h"

namespace vorn::keymgr {

std::string peer_address(kmi_kind kind, std::uint8_t nsid, std::string_view node,
                         std::string_view addressAttribute) {
    // A public entry's address is its attribute text, returned as given without any parsing.
    if (kind == KMI_KIND_PUBLIC) {
        return std::string(addressAttribute);
    }
    char dotted[INET_ADDRSTRLEN] = {};
    // A certificate entry yields an address only when its namespace is the address one and node
    // has exactly node_length(nsid) bytes, which are read as a raw IPv4 address; every other case
    // gives an empty string.
    if (kind == KMI_KIND_CERTIFICATE && nsid == KMI_NSID_ADDRESS &&
        node.size() == static_cast<std::size_t>(node_length(nsid)) &&
        inet_ntop(AF_INET, node.data(), dotted, sizeof dotted) != nullptr) {
        return dotted;
    }
    return "";
}

bool is_peer_address(std::string_view text) {
    in_addr address{};
    if (inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) {
        return false;
    }
    const std::uint32_t host = ntohl(address.s_addr);
    return host != 0 && (host >> 24) != 127 && (host >> 28) != 0xe && host != 0xffffffffu;
}

std::set<std::string> host_addresses() {
    std::set<std::string> addresses;
    ifaddrs* list = nullptr;
    // When the interfaces cannot be listed, the result is simply an empty set and no error is
    // reported.
    if (getifaddrs(&list) != 0) {
        return addresses;
    }
    // Frees the list on every return from here on.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        // Entries without an address or of another family, IPv6 included, are skipped; the set
        // drops duplicates when several interfaces share an address.
        if (item->ifa_addr != nullptr && item->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN];
            const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
            if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
                addresses.insert(text);
            }
        }
    }
    return addresses;
}

} // namespace vorn::keymgr
