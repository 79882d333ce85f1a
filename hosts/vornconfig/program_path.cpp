/*
 * Resolves a path from an environment variable, else from the directory of the running program,
 * else from the given fallback.
 */
#include "program_path.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace vornconfig {

std::string beside_program(const char* variable, const std::string& relative,
                           const std::string& fallback) {
    // A variable set to the empty string counts as unset.
    if (const char* chosen = std::getenv(variable); chosen && *chosen) {
        return chosen;
    }
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return fallback;
    }
    const std::string program(self, static_cast<std::size_t>(length));
    // Keeps the directory with its trailing slash: "/opt/v/bin/vornconfig" with "../lib/x" gives
    // "/opt/v/bin/../lib/x".
    return program.substr(0, program.find_last_of('/') + 1) + relative;
}

} // namespace vornconfig
