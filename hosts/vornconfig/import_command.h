// vornconfig import: many key, certificate and public-value files at once, without
// dialogs, every certificate of a PEM bundle on its own.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace vornconfig {

// import [--kind N] [--address A.B.C.D] [--description TEXT] [--replace] FILE...
// Each refused file or certificate is one line naming it and why; the rest are stored.
// Status 2 when any was refused.
Outcome import_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments);

} // namespace vornconfig
