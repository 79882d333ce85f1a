#include "engine_status.h"

#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>

namespace vorn::packet {

namespace {

struct PeerCounters {
    long long handshake = 0;
    std::string received = "0";
    std::string sent = "0";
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
        const std::string value = line.substr(equals + 1);
        if (key == "public_key") {
            current = &peers[value];
        } else if (current != nullptr && key == "last_handshake_time_sec") {
            current->handshake = std::atoll(value.c_str());
        } else if (current != nullptr && key == "rx_bytes") {
            current->received = value;
        } else if (current != nullptr && key == "tx_bytes") {
            current->sent = value;
        }
    }
    return peers;
}

std::string handshake_text(long long when, long long now) {
    if (when <= 0) {
        return "never";
    }
    return std::to_string(now >= when ? now - when : 0) + " s ago";
}

std::string column(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

} // namespace

std::string status_text(const StatusInput& input) {
    const long long now = input.now != 0 ? input.now : static_cast<long long>(std::time(nullptr));
    std::string text = "vornd on " + input.interfaceName + ": engine " +
                       (input.engineRunning ? "running" : "not running") + ", key " +
                       (input.hostKey.empty() ? std::string("none given") : input.hostKey) + "; " +
                       input.storeState + "\n";
    text += column("PEER", 36) + column("ADDRESS", 16) + column("STATE", 14) +
            column("HANDSHAKE", 12) + column("RECEIVED", 12) + "SENT\n";
    const std::map<std::string, PeerCounters> counters = engine_peers(input.engineState);
    for (const PlannedPeer& peer : input.plan.peers) {
        const bool routed = input.tunnelled.count(peer.address) != 0;
        auto found = counters.find(peer.publicKey);
        const PeerCounters none;
        const PeerCounters& seen = found != counters.end() ? found->second : none;
        text += column(peer.name, 36) + column(peer.address, 16) +
                column(routed ? "protected" : "blocked", 14) +
                column(handshake_text(seen.handshake, now), 12) + column(seen.received, 12) +
                seen.sent + "\n";
    }
    if (!input.engineProblem.empty()) {
        text += "problem: " + input.engineProblem + "\n";
    }
    for (const std::string& problem : input.plan.problems) {
        text += "problem: " + problem + "\n";
    }
    return text;
}

} // namespace vorn::packet
