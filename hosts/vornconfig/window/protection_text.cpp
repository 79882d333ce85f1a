/*
 * Builds the window's text about the packet service's protection: one line for the service as a
 * whole, picked by its service state, and a text per peer keyed by the peer's name. Words vornd
 * wrote pass through shown and host paths through shown_path, so each reaches the window in its
 * own encoding. While the service is stopped, gone or stale, peer_protection reports every peer as
 * blocked, whatever was written for it.
 */
#include "protection_text.h"

#include <algorithm>

#include "packet_view.h"
#include "vorn/status_liveness.h"
#include "window_text.h"

namespace vornconfig {

namespace {

using vorn::packet::PacketStatus;
using vorn::packet::PeerStatus;

// The peers' traffic while vornd does not protect it: it fails closed.
constexpr const char* kBlocked = "traffic to its peers is blocked";

// What vornd wrote (the key manager's words among it) is in the code page; what the reader
// says of the file names host paths, in UTF-8.
std::string shown(const std::string& value) {
    return code_page_display(shown_status_value(value));
}

std::string shown_path(const std::string& text) {
    return utf8_display(shown_status_value(text));
}

std::string running_line(const PacketStatus& status) {
    // Counts the peers protected now; with three peers, two of them protected, the line reads "2
    // of 3 peers protected.", and a single peer gives "peer".
    const auto shielded = std::count_if(status.peers.begin(), status.peers.end(),
                                        [](const PeerStatus& peer) { return peer.protectedNow; });
    std::string line = "Packet service: running on " + shown(status.interfaceName) + "; " +
                       std::to_string(shielded) + " of " + std::to_string(status.peers.size()) +
                       (status.peers.size() == 1 ? " peer" : " peers") + " protected.";
    // The engine's problem is added only when one was given; either way the line ends by saying
    // the peers' traffic is blocked.
    if (!status.engineRunning) {
        line +=
            " The engine is not running" +
            (status.engineProblem.empty() ? std::string() : ": " + shown(status.engineProblem)) +
            "; " + kBlocked + ".";
    }
    return line;
}

} // namespace

std::string protection_line(const PacketStatus& status, const std::string& path) {
    // The reason shown is the first problem the reader found, or the status path itself when it
    // found none.
    const std::string why = shown_path(status.problems.empty() ? path : status.problems.front());
    switch (status.service) {
    case PacketStatus::Service::absent:
        return "Packet service: not running here (" + why + ").";
    case PacketStatus::Service::unreadable:
        return "Packet service: its status is not believed (" + why + "); nothing is shown.";
    case PacketStatus::Service::stopped:
        return std::string("Packet service: stopped; ") + kBlocked + ".";
    case PacketStatus::Service::gone:
        return "Packet service: not running, it ended without a last word (nothing holds " +
               shown_path(vorn::packet::status_lock_path(path)) + "); " + kBlocked + ".";
    case PacketStatus::Service::stale:
        return "Packet service: silent for " + std::to_string(status.ageSeconds) +
               " s, so it has stopped; " + kBlocked + ".";
    // Running leaves the switch so that running_line builds the line from the peers.
    case PacketStatus::Service::running:
        break;
    }
    return running_line(status);
}

// Checked in order: blocked, then no answer, then handshake age; a lastHandshake of zero or less
// means no handshake yet, and the age is clamped at zero, so with now 1000 and lastHandshake 970
// it reads "handshake 30 s ago".
std::string peer_protection_text(const PeerStatus& peer, long long now) {
    if (!peer.protectedNow) {
        return peer.reason.empty() ? "blocked" : "blocked: " + shown(peer.reason);
    }
    if (peer.noAnswer) {
        return peer.lastHandshake <= 0
                   ? std::string("no answer: protected, no handshake yet while traffic is sent")
                   : "no answer: protected, handshake " +
                         std::to_string(std::max(0LL, now - peer.lastHandshake)) +
                         " s ago while traffic is sent (has the peer moved?)";
    }
    if (peer.lastHandshake <= 0) {
        return "protected, no handshake yet";
    }
    return "protected, handshake " + std::to_string(std::max(0LL, now - peer.lastHandshake)) +
           " s ago";
}

std::unordered_map<std::string, std::string> peer_protection(const PacketStatus& status,
                                                             long long now) {
    std::unordered_map<std::string, std::string> protection;
    // With the service absent or its status not believed, no peer gets a text at all.
    if (status.service == PacketStatus::Service::absent ||
        status.service == PacketStatus::Service::unreadable) {
        return protection;
    }
    // Whatever was written, nothing is protected while vornd does not run.
    const bool serving = status.service == PacketStatus::Service::running;
    for (const PeerStatus& peer : status.peers) {
        // Peers without a name are left out, and a later peer with the same name replaces an
        // earlier one.
        if (!peer.name.empty()) {
            protection[peer.name] = serving || !peer.protectedNow ? peer_protection_text(peer, now)
                                                                  : "blocked: vornd is not running";
        }
    }
    return protection;
}

std::string peer_status_name(const vorn_name_t& name) {
    return vorn::packet::peer_status_name(name.nsid, node_bytes(name));
}

} // namespace vornconfig
