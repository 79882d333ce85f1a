// Whether the vornd that writes a status still runs, by its lock (vorn/status_liveness.h),
// for the reader and for a vornd about to take the lock.
#pragma once

#include <string>

namespace vorn::packet {

struct StatusWriter {
    enum class State {
        alive,     // a live process holds the lock
        gone,      // the lock file is there and nothing holds it
        unknown,   // no lock file, or none this process may open: the status's age decides
        untrusted, // something other than vornd's lock is at its name (why says what)
    } state = State::unknown;
    std::string why;
};

// Looks without taking the lock. The directory is the caller's to have checked.
StatusWriter status_writer(const std::string& statusPath);

} // namespace vorn::packet
