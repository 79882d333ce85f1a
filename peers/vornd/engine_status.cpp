#include "engine_status.h"

#include <map>

namespace vorn::packet {

namespace {

struct PeerCounters {
    long long handshake = 0;
    unsigned long long received = 0;
    unsigned long long sent = 0;
};

// The engine's peers by public key.
std::map<std::string, PeerCounters>
engine_peers(const std::vector<vorn::engine::EnginePeer>& seen) {
    std::map<std::string, PeerCounters> peers;
    for (const vorn::engine::EnginePeer& peer : seen) {
        peers[peer.publicKey] = {peer.lastHandshake, peer.received, peer.sent};
    }
    return peers;
}

} // namespace

PacketStatus packet_status(const StatusInput& input) {
    PacketStatus status{};
    status.service = PacketStatus::Service::running;
    status.interfaceName = input.interfaceName;
    status.hostKey = input.hostKey;
    status.storeState = input.storeState;
    status.engineRunning = input.engineRunning;
    status.engineProblem = input.engineProblem;
    const std::map<std::string, PeerCounters> counters = engine_peers(input.engineState);
    for (const PlannedPeer& peer : input.plan.peers) {
        auto found = counters.find(peer.publicKey);
        const PeerCounters seen = found != counters.end() ? found->second : PeerCounters{};
        status.peers.push_back({peer.name, peer.address, input.tunnelled.count(peer.address) != 0,
                                seen.handshake, seen.received, seen.sent});
    }
    status.problems = input.plan.problems;
    return status;
}

} // namespace vorn::packet
