/*
 * Builds a running service's PacketStatus from one StatusInput. It copies the service fields, then
 * lists planned peers with the engine's counters matched by public key, then blocked entries, then
 * guarded addresses the plan no longer names, and finally the plan's problems.
 */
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
        // A key repeated in the engine's answer keeps its last counters.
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
    status.unblockDirectory = input.unblockDirectory;
    const std::map<std::string, PeerCounters> counters = engine_peers(input.engineState);
    // An unblocked address goes in clear: it is neither protected nor blocked.
    const ReleasedAddresses& released = input.book.released();
    for (const PlannedPeer& peer : input.plan.peers) {
        // Tunnelled outranks released: an address routed into the engine is listed even if it is
        // also unblocked.
        const bool tunnelled = input.tunnelled.count(peer.address) != 0;
        if (!tunnelled && released.count(peer.address) != 0) {
            continue;
        }
        auto found = counters.find(peer.publicKey);
        // A peer the engine does not report shows zero handshake and byte counts.
        const PeerCounters seen = found != counters.end() ? found->second : PeerCounters{};
        // The waiting reason applies only to untunnelled peers, and the unanswered flag only to
        // tunnelled ones.
        status.peers.push_back({peer.name, peer.address, tunnelled, seen.handshake, seen.received,
                                seen.sent, tunnelled ? "" : input.waitingReason, peer.description,
                                tunnelled && input.unanswered.count(peer.publicKey) != 0});
    }
    for (const BlockedEntry& entry : input.plan.blocked) {
        // Blocked entries never count as tunnelled, and an unblocked one is left out altogether.
        if (released.count(entry.address) == 0) {
            status.peers.push_back(
                {entry.name, entry.address, false, 0, 0, 0, entry.reason, entry.description});
        }
    }
    // What no entry names now: removed, or kept from the last run while the key manager
    // has not said.
    for (const auto& [address, guarded] : input.book.guarded()) {
        if (input.plan.guarded.count(address) == 0) {
            // When no reason was recorded, the reason falls back to kKeptReason.
            status.peers.push_back({"", address, false, 0, 0, 0,
                                    guarded.reason.empty() ? kKeptReason : guarded.reason,
                                    guarded.description});
        }
    }
    status.problems = input.plan.problems;
    return status;
}

} // namespace vorn::packet
