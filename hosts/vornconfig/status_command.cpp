/*
 * Reads the packet service's status file and prints its lines on out and any problem on err. It
 * then maps the service state and its peers to the exit code. A wrong argument list ends as a
 * usage error before anything is read.
 */
#include "status_command.h"

#include <algorithm>

#include "packet_view.h"
#include "vorn/packet_status.h"

namespace vornconfig {

namespace {

using vorn::packet::PacketStatus;

// A running service counts as all protected only when every peer is protected now; with no peers,
// all_of is true, so the result is kStatusAllProtected.
int status_exit(const PacketStatus& status) {
    switch (status.service) {
    case PacketStatus::Service::running:
        return std::all_of(status.peers.begin(), status.peers.end(),
                           [](const vorn::packet::PeerStatus& peer) { return peer.protectedNow; })
                   ? kStatusAllProtected
                   : kStatusSomeBlocked;
    case PacketStatus::Service::unreadable:
        return kStatusUnreadable;
    case PacketStatus::Service::absent:
    case PacketStatus::Service::stopped:
    case PacketStatus::Service::stale:
    case PacketStatus::Service::gone:
        break;
    }
    // Absent, stopped, stale and gone end here, as does any value no case names.
    return kStatusNotRunning;
}

} // namespace

Outcome status_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    // Accepts exactly "status" or "status --status FILE"; "status --status" with no file is two
    // words and is refused.
    if (arguments.size() != 1 && (arguments.size() != 3 || arguments[1] != "--status")) {
        put_text(err, "vornconfig: usage: vornconfig status [--status FILE]\n");
        return {Ending::usage, 0};
    }
    const std::string path =
        arguments.size() == 3 ? arguments[2] : vorn::packet::packet_status_path();
    const PacketStatus status = vorn::packet::read_packet_status(path);
    for (const std::string& line : packet_status_lines(status)) {
        put_text(out, line + "\n");
    }
    if (const std::string problem = packet_service_problem(status, path); !problem.empty()) {
        put_text(err, "vornconfig: " + problem + "\n");
    }
    return {Ending::ran, status_exit(status)};
}

} // namespace vornconfig
