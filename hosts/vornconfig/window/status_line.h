// The main window's status line: what one probe of the key manager said.
#pragma once

#include <string>

#include "../key_manager_probe.h"

namespace vornconfig {

std::string status_text(const KeyManagerState& state, const std::string& socket);

} // namespace vornconfig
