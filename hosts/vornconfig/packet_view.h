// What the packet service (vornd) protects, as vornconfig shows it in the status command
// and the menu: a table of the peers, and one line when the service is not running.
#pragma once

#include <string>
#include <vector>

#include "vorn/packet_status.h"

namespace vornconfig {

// The engine, this host's key and the key manager's state; a line for each peer (its name,
// address, protected or blocked, last handshake, bytes received and sent); then each
// problem. Lines without their line ends.
std::vector<std::string> packet_status_lines(const vorn::packet::PacketStatus& status);

// Why the status read from path is not a running service's, in one line: vornd absent,
// stopped, or no longer writing. "" while it runs.
std::string packet_service_problem(const vorn::packet::PacketStatus& status,
                                   const std::string& path);

} // namespace vornconfig
