// The status vornd keeps for its readers (vornconfig status, the menu, the window, the
// driver module): the engine, this host's key, each peer (protected or blocked and why, the
// last handshake, bytes each way), every other address it keeps blocked, and each problem.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "guard_book.h"
#include "peer_plan.h"
#include "vorn/engine_control.h"
#include "vorn/packet_status.h"

namespace vorn::packet {

struct StatusInput {
    std::string interfaceName;
    std::string storeState;
    bool engineRunning = false;
    std::string engineProblem;
    std::string hostKey;
    Plan plan;
    std::set<std::string> tunnelled; // addresses routed into the engine
    GuardBook book;                  // the guarded and the unblocked addresses
    std::string waitingReason;       // why a peer that can be protected is not yet
    std::string unblockDirectory;    // where vornd takes unblock requests; "": nowhere
    std::vector<vorn::engine::EnginePeer> engineState; // its peers, as the engine counts them
    std::set<std::string> unanswered; // public keys of the peers that do not answer
};

// A running service's status; the caller sets stopped and the parameters.
PacketStatus packet_status(const StatusInput& input);

} // namespace vorn::packet
