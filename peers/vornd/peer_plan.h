// What the engine should be set up with, from the key manager's keys and peers: this
// host's key, and every peer that can be protected; every entry that cannot, with why its
// address stays blocked.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tolvak32.h"

namespace vorn::packet {

struct PlannedPeer {
    std::string name;      // as the key manager names it, "8:<hex>" or "1:192.0.2.7"
    std::string address;   // dotted IPv4
    std::string publicKey; // 64 hex digits, as the engine takes it
    std::string description;
};

// An entry whose address is blocked because it cannot be protected: the key manager's note
// (an untrusted certificate, no X25519 value), or an address named by several entries.
struct BlockedEntry {
    std::string name;
    std::string address;
    std::string reason; // in words read after "blocked: "
    std::string description;
};

struct Plan {
    std::string hostKey; // the name of the key the engine is given; empty: none
    vorn_name_t hostKeyName{};
    std::vector<PlannedPeer> peers;
    std::vector<BlockedEntry> blocked;
    // Every peer's address, protectable or not: none of them may leave in clear.
    std::set<std::string> guarded;
    // One line each for a peer that is not protected, and for a missing host key.
    std::vector<std::string> problems;
};

// wantedKey: the name of the key to give ("" for the first key in name order). ownAddresses: this
// host's own IPv4 addresses, which are never a peer's.
Plan make_plan(const std::vector<kmi_engine_entry>& entries, const std::string& wantedKey,
               const std::set<std::string>& ownAddresses);
// The same from the entries as vornd keeps them, by name, without a copy of them.
using EntryKey = std::pair<int, std::string>; // name space, node bytes: name order
Plan make_plan_by_name(const std::map<EntryKey, kmi_engine_entry>& entries,
                       const std::string& wantedKey, const std::set<std::string>& ownAddresses);

// "8:<hex>", "1:c0000207": how the service's log and status name an entry (peer_status_name).
std::string entry_name(const vorn_name_t& name);

} // namespace vorn::packet
