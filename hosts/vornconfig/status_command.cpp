#include "status_command.h"

#include <ctime>

#include "vorn/packet_status.h"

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

// The engine, this host's key and the key manager's state, one line per peer, then each
// problem.
std::string status_table(const PacketStatus& status) {
    const auto now = static_cast<long long>(std::time(nullptr));
    std::string text = "vornd on " + status.interfaceName + ": engine " +
                       (status.engineRunning ? "running" : "not running") + ", key " +
                       (status.hostKey.empty() ? std::string("none given") : status.hostKey) +
                       "; " + status.storeState + "\n";
    text += column("PEER", 36) + column("ADDRESS", 16) + column("STATE", 14) +
            column("HANDSHAKE", 12) + column("RECEIVED", 12) + "SENT\n";
    for (const PeerStatus& peer : status.peers) {
        text += column(peer.name, 36) + column(peer.address, 16) +
                column(peer.protectedNow ? "protected" : "blocked", 14) +
                column(handshake_text(peer.lastHandshake, now), 12) +
                column(std::to_string(peer.received), 12) + std::to_string(peer.sent) + "\n";
    }
    if (!status.engineProblem.empty()) {
        text += "problem: " + status.engineProblem + "\n";
    }
    for (const std::string& problem : status.problems) {
        text += "problem: " + problem + "\n";
    }
    return text;
}

} // namespace

Outcome status_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1 && (arguments.size() != 3 || arguments[1] != "--status")) {
        put_text(err, "vornconfig: usage: vornconfig status [--status FILE]\n");
        return {Ending::usage, 0};
    }
    const std::string path =
        arguments.size() == 3 ? arguments[2] : vorn::packet::packet_status_path();
    const PacketStatus status = vorn::packet::read_packet_status(path);
    switch (status.service) {
    case PacketStatus::Service::absent:
        put_text(err, "vornconfig: the packet service (vornd) is not running here (" +
                          (status.problems.empty() ? path : status.problems.front()) +
                          "); traffic to the peers it protected stays blocked\n");
        return {Ending::ran, 2};
    case PacketStatus::Service::stopped:
        put_text(out, status_table(status));
        put_text(err, "vornconfig: vornd has stopped; traffic to its peers is blocked\n");
        return {Ending::ran, 2};
    case PacketStatus::Service::stale:
        put_text(out, status_table(status));
        put_text(err, "vornconfig: vornd has not updated " + path + " for " +
                          std::to_string(status.ageSeconds) +
                          " s: it has stopped, and traffic to its peers is blocked\n");
        return {Ending::ran, 2};
    case PacketStatus::Service::running:
        break;
    }
    put_text(out, status_table(status));
    return {Ending::ran, 0};
}

} // namespace vornconfig
