// The main window's status line: what one probe of the key manager said.
#pragma once

#include <cstddef>
#include <string>

#include "../key_manager_probe.h"
#include "tolvak32.h"

namespace vornconfig {

std::string status_text(const KeyManagerState& state, const std::string& socket);

// What a listing said of damage, for the status line: the key manager's word on its store
// and how many entries came as DAMAGED; empty when nothing.
std::string damage_status(const std::string& storeDamage, std::size_t damaged);

} // namespace vornconfig
