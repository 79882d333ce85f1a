// Changing a peer's address: the one step for a peer that moved to another address. The
// command (vornconfig move), the menu and the window all run this one workflow. Only the
// ADDRESS kept with a peer's public value changes (one attribute edit in the key manager);
// the entry keeps its name, description and every other attribute. vornd keeps the old
// address blocked ("the peer moved to ...") until it is unblocked, and guards the new one
// before anything is sent to it.
#pragma once

#include <set>
#include <string>

#include "workflows.h"

namespace vornconfig {

// Gives the peer's public value of that name the address addressText (written in full,
// "192.0.2.7"). Fails with one line, nothing changed, for an address not written in full or
// one no peer can have (loopback, multicast, broadcast, 0.0.0.0), one of ownAddresses, one
// another entry names already, an entry that is not a peer's public value (a certificate
// named by its address cannot move: its address is in the certificate; the line says what
// to do). done: the summary names the old address, which stays blocked until unblocked.
// Values: name, address, old_address (empty for a value that had none).
WorkflowResult move_peer(const vorn_name_t& name, const std::string& addressText,
                         const std::set<std::string>& ownAddresses);
// The same with this host's own addresses.
WorkflowResult move_peer(const vorn_name_t& name, const std::string& addressText);

} // namespace vornconfig
