// The status text vornd keeps for vornconfig status: the engine, this host's key, and one
// line per peer (protected or not, the last handshake, bytes each way), then each problem.
#pragma once

#include <set>
#include <string>

#include "peer_plan.h"

namespace vorn::packet {

struct StatusInput {
    std::string interfaceName;
    std::string storeState;
    bool engineRunning = false;
    std::string engineProblem;
    std::string hostKey;
    Plan plan;
    std::set<std::string> tunnelled; // addresses routed into the engine
    std::string engineState;         // the engine's "get" answer
    long long now = 0;               // seconds since the epoch; 0: the clock's
};

std::string status_text(const StatusInput& input);

} // namespace vorn::packet
