/*
 * Renders a PacketStatus as the versioned key=value text that read_packet_status parses. Single
 * values go through line with field escaping off. Parameter and peer lines are built by fields,
 * which escapes each value with field on and joins them with single spaces, so an empty value
 * appears as "-".
 */
#include "vorn/packet_status_text.h"

#include "vorn/status_escape.h"

#include "entry_name.h"

namespace vorn::packet {

namespace {

std::string line(const char* key, const std::string& value) {
    return std::string(key) + "=" + escape_value(value, false) + "\n";
}

std::string fields(std::initializer_list<std::string> values) {
    std::string text;
    for (const std::string& value : values) {
        text += (text.empty() ? "" : " ") + escape_value(value, true);
    }
    return text;
}

} // namespace

std::string packet_status_text(const PacketStatus& status, long long writtenAt) {
    std::string text = "vorn-packet-status=1\n";
    text += "written=" + std::to_string(writtenAt) + "\n";
    // Every service other than stopped is written as running; the reader works out stale or gone
    // itself.
    text += std::string("service=") +
            (status.service == PacketStatus::Service::stopped ? "stopped" : "running") + "\n";
    text += line("interface", status.interfaceName);
    text += line("host-key", status.hostKey);
    text += line("store", status.storeState);
    text += std::string("engine=") + (status.engineRunning ? "running" : "stopped") + "\n";
    text += line("engine-problem", status.engineProblem);
    text += line("unblock-requests", status.unblockDirectory);
    for (const auto& [name, value] : status.parameters) {
        text += "parameter=" + fields({name, std::to_string(value)}) + "\n";
    }
    for (const PeerStatus& peer : status.peers) {
        // The field order is the one read_peer expects: name, address, state, handshake, the two
        // byte counts, reason, description and answer mark; an empty reason or answer is written
        // "-".
        text += "peer=" +
                fields({peer.name, peer.address, peer.protectedNow ? "protected" : "blocked",
                        std::to_string(peer.lastHandshake), std::to_string(peer.received),
                        std::to_string(peer.sent), peer.reason, peer.description,
                        peer.noAnswer ? "no-answer" : ""}) +
                "\n";
    }
    for (const std::string& problem : status.problems) {
        text += line("problem", problem);
    }
    return text;
}

std::string peer_status_name(std::uint8_t nsid, std::string_view node) {
    // Uses the key manager's entry name form, so views can match these names to its stored
    // entries.
    return keymgr::entry_name_key(nsid, node);
}

} // namespace vorn::packet
