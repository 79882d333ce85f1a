#include "status_command.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace vornconfig {

namespace {

// vornd rewrites its status every few seconds; older than this, it has stopped or hangs.
constexpr long long kStaleSeconds = 15;

std::string status_path(const std::vector<std::string>& arguments) {
    if (arguments.size() == 3) {
        return arguments[2];
    }
    const char* set = std::getenv("VORN_PACKET_STATUS");
    return set != nullptr && *set != '\0' ? set : "/run/vorn/vornd.status";
}

} // namespace

Outcome status_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1 && (arguments.size() != 3 || arguments[1] != "--status")) {
        put_text(err, "vornconfig: usage: vornconfig status [--status FILE]\n");
        return {Ending::usage, 0};
    }
    const std::string path = status_path(arguments);
    std::ifstream in(path);
    struct stat about {};
    if (!in || ::stat(path.c_str(), &about) != 0) {
        put_text(err, "vornconfig: the packet service (vornd) is not running here (no " + path +
                          "); traffic to the peers it protected stays blocked\n");
        return {Ending::ran, 2};
    }
    std::stringstream text;
    text << in.rdbuf();
    std::fputs(text.str().c_str(), out);
    const long long age = static_cast<long long>(std::time(nullptr)) - about.st_mtime;
    // What vornd writes last when it stops.
    if (text.str().find("; vornd stopped\n") != std::string::npos) {
        put_text(err, "vornconfig: vornd has stopped; traffic to its peers is blocked\n");
        return {Ending::ran, 2};
    }
    if (age > kStaleSeconds) {
        put_text(err, "vornconfig: vornd has not updated " + path + " for " + std::to_string(age) +
                          " s: it has stopped, and traffic to its peers is blocked\n");
        return {Ending::ran, 2};
    }
    return {Ending::ran, 0};
}

} // namespace vornconfig
