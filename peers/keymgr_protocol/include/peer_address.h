// A peer's address, as the packet service routes to it. It lives in one of two places: a
// certificate named in KMI_NSID_ADDRESS carries it as its name's node (the 4 address bytes),
// a bare public value in its ADDRESS attribute. The key manager serving the packet service
// and every host that shows or moves a peer read it here.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "keymgr_codes.h"

namespace vorn::keymgr {

// The entry's address, dotted ("192.0.2.7"); "" for an entry that is no peer (a key,
// attributes only, a certificate named by its digest) or a public value stored without one.
// addressAttribute: the entry's ADDRESS attribute ("" when none).
std::string peer_address(kmi_kind kind, std::uint8_t nsid, std::string_view node,
                         std::string_view addressAttribute);

// A unicast IPv4 address a peer can have: dotted in full, not 0.0.0.0, loopback, multicast
// or broadcast.
bool is_peer_address(std::string_view text);

// This host's own IPv4 addresses, dotted: no peer may have one of them.
std::set<std::string> host_addresses();

} // namespace vorn::keymgr
