#include "status_command.h"

#include "packet_view.h"
#include "vorn/packet_status.h"

namespace vornconfig {

Outcome status_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1 && (arguments.size() != 3 || arguments[1] != "--status")) {
        put_text(err, "vornconfig: usage: vornconfig status [--status FILE]\n");
        return {Ending::usage, 0};
    }
    const std::string path =
        arguments.size() == 3 ? arguments[2] : vorn::packet::packet_status_path();
    const vorn::packet::PacketStatus status = vorn::packet::read_packet_status(path);
    if (status.service != vorn::packet::PacketStatus::Service::absent) {
        for (const std::string& line : packet_status_lines(status)) {
            put_text(out, line + "\n");
        }
    }
    if (const std::string problem = packet_service_problem(status, path); !problem.empty()) {
        put_text(err, "vornconfig: " + problem + "\n");
        return {Ending::ran, 2};
    }
    return {Ending::ran, 0};
}

} // namespace vornconfig
