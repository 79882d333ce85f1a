// Unblocking an address: the one way to let traffic to an address vornd has guarded go in
// clear (a removed peer, an untrusted certificate, an address named twice, one kept from
// the last run). The command, the menu's status screen and the window all run this one
// workflow: it asks vornd through a request file in the directory the status names
// (unblock-requests=, vornd's own, root's) and waits for vornd to take it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vorn/packet_status.h"
#include "workflows.h"

namespace vornconfig {

using PacketStatusReader = std::function<vorn::packet::PacketStatus()>;

// An IPv4 address written in full, one spelling per address ("192.0.2.7").
bool unblock_address_text(const std::string& text);

// The addresses the status lists as blocked, one row each (the first row of an address).
std::vector<vorn::packet::PeerStatus> blocked_addresses(const vorn::packet::PacketStatus& status);

// Asks vornd to let traffic to address go in clear, after reading its status with read:
// fails, saying why in one line, for an address that is not blocked, a vornd that is not
// running, a request that cannot be written (no permission) or is not taken within a few
// seconds (it is withdrawn then). done: the summary says that traffic to it now goes in
// clear.
WorkflowResult unblock_address(const std::string& address, const PacketStatusReader& read);
// The same with the status vornd keeps (packet_status_path()).
WorkflowResult unblock_address(const std::string& address);

// Where a person lifts a block: the unblock command, or the menu's choice s.
enum class UnblockWay { command, menu };

// What removing an entry of that name means for the traffic to its address, in one
// sentence: it stays blocked, and how to lift that.
std::string removal_consequence(const vorn_name_t& name, UnblockWay way = UnblockWay::command);
// The same as a sentence of its own ("Traffic to ... A.B.C.D.").
std::string removal_sentence(const vorn_name_t& name, UnblockWay way = UnblockWay::command);

} // namespace vornconfig
