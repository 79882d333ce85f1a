/*
 * Turns a packet status into terminal text. shown_status_value escapes every value taken from the
 * file. packet_status_lines builds a heading, a fixed-width peer table and problem lines.
 * packet_service_problem gives one line for a service that is not running. A peer counts as
 * protected only while the service runs and the peer reports protectedNow.
 */
#include "packet_view.h"

#include <ctime>

#include "hex_text.h"
#include "vorn/status_liveness.h"

namespace vornconfig {

namespace {

using vorn::packet::PacketStatus;
using vorn::packet::PeerStatus;

// Pads to width; a text as wide or wider gets a single blank. column("PEER", 36) is PEER and 32
// blanks, and a 40-character name pushes the later columns right.
std::string column(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// A time of 0 or below means no handshake; a clock behind the handshake shows "0 s ago" instead of
// a negative age.
std::string handshake_text(long long when, long long now) {
    if (when <= 0) {
        return "never";
    }
    return std::to_string(now >= when ? now - when : 0) + " s ago";
}

std::string without_trailing_blanks(std::string line) {
    // For an all-blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

std::string heading_line(const PacketStatus& status) {
    const std::string where = "vornd on " + shown_status_value(status.interfaceName);
    // packet_status_lines returns early for absent and unreadable, so it reaches this line only
    // with stopped, gone or stale.
    if (status.service != PacketStatus::Service::running) {
        return where + ": not running; the addresses below stay blocked";
    }
    return where + ": engine " + (status.engineRunning ? "running" : "not running") + ", key " +
           (status.hostKey.empty() ? std::string("none given")
                                   : shown_status_value(status.hostKey)) +
           "; " + shown_status_value(status.storeState);
}

} // namespace

std::string shown_status_value(const std::string& value) {
    std::string shown;
    shown.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL become \x with the byte's to_hex form, so no byte acts as a
        // terminal control or line end.
        if (byte < 0x20 || byte == 0x7f) {
            shown += "\\x" + vorn::keymgr::to_hex(std::string_view(&c, 1));
        } else if (c == '\\') {
            // Doubling the backslash keeps a value's own "\x" apart from an escape, so "a\b" is
            // shown as "a\\b".
            shown += "\\\\";
        } else {
            shown += c;
        }
    }
    return shown;
}

std::vector<std::string> packet_status_lines(const PacketStatus& status) {
    if (status.service == PacketStatus::Service::absent ||
        status.service == PacketStatus::Service::unreadable) {
        return {};
    }
    // Read once, so every peer's handshake age is measured against the same moment.
    const auto now = static_cast<long long>(std::time(nullptr));
    std::vector<std::string> lines = {
        heading_line(status), column("PEER", 36) + column("ADDRESS", 16) + column("STATE", 14) +
                                  column("HANDSHAKE", 12) + column("RECEIVED", 12) +
                                  column("SENT", 12) + "DESCRIPTION"};
    // Whatever was written, nothing is protected while vornd does not run.
    const bool serving = status.service == PacketStatus::Service::running;
    for (const PeerStatus& peer : status.peers) {
        const bool shielded = serving && peer.protectedNow;
        // A peer that claims protection while vornd is down is shown blocked, with that as its
        // reason.
        const std::string reason =
            peer.protectedNow && !shielded ? "vornd is not running" : peer.reason;
        lines.push_back(without_trailing_blanks(
            column(peer.name.empty() ? "-" : shown_status_value(peer.name), 36) +
            column(shown_status_value(peer.address), 16) +
            column(!shielded       ? "blocked"
                   : peer.noAnswer ? "no answer"
                                   : "protected",
                   14) +
            column(handshake_text(peer.lastHandshake, now), 12) +
            column(std::to_string(peer.received), 12) + column(std::to_string(peer.sent), 12) +
            shown_status_value(peer.description)));
        if (!shielded && !reason.empty()) {
            lines.push_back("    blocked: " + shown_status_value(reason));
        }
        if (shielded && peer.noAnswer) {
            lines.push_back(std::string("    ") + kNoAnswerText);
        }
    }
    // The engine's problem comes before the listed problems.
    if (!status.engineProblem.empty()) {
        lines.push_back("problem: " + shown_status_value(status.engineProblem));
    }
    for (const std::string& problem : status.problems) {
        lines.push_back("problem: " + shown_status_value(problem));
    }
    return lines;
}

std::string packet_service_problem(const PacketStatus& status, const std::string& path) {
    // Names the first recorded problem, or the path when none is recorded.
    const std::string why =
        shown_status_value(status.problems.empty() ? path : status.problems.front());
    constexpr const char* kBlocked = "; traffic to its peers stays blocked";
    switch (status.service) {
    case PacketStatus::Service::absent:
        // It has written no status: nothing says it ever ran, or guarded any address.
        return "the packet service (vornd) is not running here (" + why + ")";
    case PacketStatus::Service::unreadable:
        return "the packet status is not shown, nothing in it is believed (" + why + ")";
    case PacketStatus::Service::stopped:
        return std::string("vornd is not running: it has stopped") + kBlocked;
    case PacketStatus::Service::gone:
        // Names the lock path derived from the status path.
        return "vornd is not running: it ended without a last word (nothing holds " +
               shown_status_value(vorn::packet::status_lock_path(path)) + ")" + kBlocked;
    case PacketStatus::Service::stale:
        return "vornd is not running: it has not updated " + shown_status_value(path) + " for " +
               std::to_string(status.ageSeconds) + " s" + kBlocked;
    case PacketStatus::Service::running:
        break;
    }
    // A running service has no problem to report.
    return "";
}

} // namespace vornconfig
