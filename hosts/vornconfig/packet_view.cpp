#include "packet_view.h"

#include <ctime>

namespace vornconfig {

namespace {

using vorn::packet::PacketStatus;
using vorn::packet::PeerStatus;

std::string column(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string handshake_text(long long when, long long now) {
    if (when <= 0) {
        return "never";
    }
    return std::to_string(now >= when ? now - when : 0) + " s ago";
}

} // namespace

std::vector<std::string> packet_status_lines(const PacketStatus& status) {
    const auto now = static_cast<long long>(std::time(nullptr));
    std::vector<std::string> lines = {
        "vornd on " + status.interfaceName + ": engine " +
            (status.engineRunning ? "running" : "not running") + ", key " +
            (status.hostKey.empty() ? std::string("none given") : status.hostKey) + "; " +
            status.storeState,
        column("PEER", 36) + column("ADDRESS", 16) + column("STATE", 14) + column("HANDSHAKE", 12) +
            column("RECEIVED", 12) + "SENT"};
    for (const PeerStatus& peer : status.peers) {
        lines.push_back(column(peer.name, 36) + column(peer.address, 16) +
                        column(peer.protectedNow ? "protected" : "blocked", 14) +
                        column(handshake_text(peer.lastHandshake, now), 12) +
                        column(std::to_string(peer.received), 12) + std::to_string(peer.sent));
    }
    if (!status.engineProblem.empty()) {
        lines.push_back("problem: " + status.engineProblem);
    }
    for (const std::string& problem : status.problems) {
        lines.push_back("problem: " + problem);
    }
    return lines;
}

std::string packet_service_problem(const PacketStatus& status, const std::string& path) {
    switch (status.service) {
    case PacketStatus::Service::absent:
        return "the packet service (vornd) is not running here (" +
               (status.problems.empty() ? path : status.problems.front()) +
               "); traffic to the peers it protected stays blocked";
    case PacketStatus::Service::stopped:
        return "vornd has stopped; traffic to its peers is blocked";
    case PacketStatus::Service::stale:
        return "vornd has not updated " + path + " for " + std::to_string(status.ageSeconds) +
               " s: it has stopped, and traffic to its peers is blocked";
    case PacketStatus::Service::running:
        break;
    }
    return "";
}

} // namespace vornconfig
