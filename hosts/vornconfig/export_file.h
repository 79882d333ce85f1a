// Exporting a stored entry's PEM into a file, for the export command and the menu.
#pragma once

#include <string>

#include "workflows.h"

namespace vornconfig {

// The PEM of the entry written to file (one that is there already only with force: else
// the need is to overwrite). The summary says where it went; a line names the file when it
// could not be written.
WorkflowResult export_to_file(const vorn_name_t& name, const std::string& file, bool force);

} // namespace vornconfig
