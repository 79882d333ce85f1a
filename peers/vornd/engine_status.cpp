#include "engine_status.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace vorn::packet {

namespace {

struct PeerCounters {
    long long handshake = 0;
    unsigned long long received = 0;
    unsigned long long sent = 0;
};

// The engine's "get" answer, by peer public key.
std::map<std::string, PeerCounters> engine_peers(const std::string& state) {
    std::map<std::string, PeerCounters> peers;
    std::istringstream in(state);
    PeerCounters* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const char* value = line.c_str() + equals + 1;
        if (key == "public_key") {
            current = &peers[value];
        } else if (current != nullptr && key == "last_handshake_time_sec") {
            current->handshake = std::strtoll(value, nullptr, 10);
        } else if (current != nullptr && key == "rx_bytes") {
            current->received = std::strtoull(value, nullptr, 10);
        } else if (current != nullptr && key == "tx_bytes") {
            current->sent = std::strtoull(value, nullptr, 10);
        }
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
        const bool tunnelled = input.tunnelled.count(peer.address) != 0;
        if (!tunnelled && released.count(peer.address) != 0) {
            continue;
        }
        auto found = counters.find(peer.publicKey);
        const PeerCounters seen = found != counters.end() ? found->second : PeerCounters{};
        status.peers.push_back({peer.name, peer.address, tunnelled, seen.handshake, seen.received,
                                seen.sent, tunnelled ? "" : input.waitingReason, peer.description});
    }
    for (const BlockedEntry& entry : input.plan.blocked) {
        if (released.count(entry.address) == 0) {
            status.peers.push_back(
                {entry.name, entry.address, false, 0, 0, 0, entry.reason, entry.description});
        }
    }
    // What no entry names now: removed, or kept from the last run while the key manager
    // has not said.
    for (const auto& [address, guarded] : input.book.guarded()) {
        if (input.plan.guarded.count(address) == 0) {
            status.peers.push_back({"", address, false, 0, 0, 0,
                                    guarded.reason.empty() ? kKeptReason : guarded.reason,
                                    guarded.description});
        }
    }
    status.problems = input.plan.problems;
    return status;
}

} // namespace vorn::packet
