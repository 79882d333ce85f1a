// vornconfig verify NAME: a stored certificate's chain as far as the store and the anchors
// take it, and the key manager's verdict on it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace vornconfig {

Outcome verify_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments);

} // namespace vornconfig
