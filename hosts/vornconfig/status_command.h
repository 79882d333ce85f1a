// vornconfig status: what the packet service (vornd) protects, from the status it keeps.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace vornconfig {

// How vornconfig status ends (64 is a bad command line, as for every subcommand).
enum StatusExit {
    kStatusAllProtected = 0, // vornd runs and every address it names is protected
    kStatusSomeBlocked = 1,  // vornd runs and at least one address is blocked
    kStatusNotRunning = 2,   // vornd is absent, stopped, ended or no longer writing
    kStatusUnreadable = 3,   // the status cannot be read, or is not to be believed
};

// status [--status FILE]: the status vornd writes (default $VORN_PACKET_STATUS, else
// /run/vorn/vornd.status) as a table on out; why it is not a running service's word, in one
// line on err. A status that is not to be believed shows nothing but that line.
Outcome status_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments);

} // namespace vornconfig
