// The main window's view of the packet service: a status line saying whether it protects
// anything, and for each peer it names, protected or blocked and when it last shook hands.
#pragma once

#include <string>
#include <unordered_map>

#include "tolvak32.h"
#include "vorn/packet_status.h"

namespace vornconfig {

// "Packet service: ..." from what vornd last wrote at path; a service that is absent,
// stopped or stale is said plainly, with what that means for the peers' traffic.
std::string protection_line(const vorn::packet::PacketStatus& status, const std::string& path);

// A peer's protection in a few words, now being the time in seconds since the epoch:
// "protected, handshake 12 s ago", "protected, no handshake yet", "blocked".
std::string peer_protection_text(const vorn::packet::PeerStatus& peer, long long now);

// The peers' protection by the name vornd gives each (peer_status_name), empty when vornd is
// not there: without it nothing is protected and the status line says so.
std::unordered_map<std::string, std::string>
peer_protection(const vorn::packet::PacketStatus& status, long long now);

// An entry's name as vornd names the peer: name space, then the node in hex ("1:0a000002").
std::string peer_status_name(const vorn_name_t& name);

} // namespace vornconfig
