// The main window's view of the packet service: a status line saying whether it protects
// anything, and for each peer it names, protected or blocked (and why) and when it last
// shook hands. Texts in UTF-8 for the window, each value from the status file shown
// through shown_status_value (packet_view.h): no control byte of it reaches a label.
#pragma once

#include <string>
#include <unordered_map>

#include "tolvak32.h"
#include "vorn/packet_status.h"

namespace vornconfig {

// "Packet service: ..." from what vornd last wrote at path; a service that is absent,
// stopped, ended or stale is said plainly, with what that means for the peers' traffic,
// and a status not to be believed with why.
std::string protection_line(const vorn::packet::PacketStatus& status, const std::string& path);

// A peer's protection in a few words, now being the time in seconds since the epoch:
// "protected, handshake 12 s ago", "protected, no handshake yet", "blocked: REASON", and
// "no answer: protected, handshake 1397 s ago while traffic is sent (...)" for a peer that
// does not answer.
std::string peer_protection_text(const vorn::packet::PeerStatus& peer, long long now);

// The peers' protection by the name vornd gives each (peer_status_name), empty when there
// is no status to believe: without it nothing is protected and the status line says so.
// While vornd does not run every peer is blocked (read_packet_status).
std::unordered_map<std::string, std::string>
peer_protection(const vorn::packet::PacketStatus& status, long long now);

// An entry's name as vornd names the peer in its status (vorn::packet::peer_status_name).
std::string peer_status_name(const vorn_name_t& name);

} // namespace vornconfig
