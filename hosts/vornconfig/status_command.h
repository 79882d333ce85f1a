// vornconfig status: what the packet service (vornd) protects, from the status it keeps.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace vornconfig {

// status [--status FILE]: the status vornd writes (default $VORN_PACKET_STATUS, else
// /run/vorn/vornd.status) as a table; a missing, stopped or stale service is said, exit 2.
Outcome status_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments);

} // namespace vornconfig
