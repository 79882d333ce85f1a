// The tests' seam for a crash: with VORN_KEYMGRD_CRASH_AT naming a point of a change or
// of a migration, the service kills itself there, as a crash or a power cut would stop it.
#pragma once

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace vorn::keymgr {

inline void crash_point(const char* point) {
    static const char* const chosen = std::getenv("VORN_KEYMGRD_CRASH_AT");
    if (chosen != nullptr && std::strcmp(chosen, point) == 0) {
        ::raise(SIGKILL);
    }
}

} // namespace vorn::keymgr
