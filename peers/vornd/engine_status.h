// The status vornd keeps for its readers (vornconfig status, the menu, the window, the
// driver module): the engine, this host's key, each peer (protected or not, the last
// handshake, bytes each way), and each problem.
#pragma once

#include <set>
#include <string>
#include <vector>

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
    std::set<std::string> tunnelled;                   // addresses routed into the engine
    std::vector<vorn::engine::EnginePeer> engineState; // its peers, as the engine counts them
};

// A running service's status; the caller sets stopped and the parameters.
PacketStatus packet_status(const StatusInput& input);

} // namespace vorn::packet
