// What the main window's actions come to, in words for its info bar: each runs the same
// workflow as the terminal command (workflows.h), so the window, the menu and the commands
// tell the same story.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "../import_batch.h"
#include "../workflows.h"
#include "vorn/packet_status.h"

namespace vornconfig {

// What the window tells in its info bar.
struct Told {
    enum Tone { nothing, info, warning, error };
    Told() = default;
    Told(Tone toneTold, std::string textTold, std::vector<std::string> detailsTold = {})
        : tone(toneTold), text(std::move(textTold)), details(std::move(detailsTold)) {}

    Tone tone = nothing;
    std::string text;                 // UTF-8
    std::vector<std::string> details; // UTF-8, shown on request under the text, a line each
};

// A workflow's result as the window tells it, in UTF-8 as every Told is: done (UTF-8) says
// what was done (and any warning lines after it), a failure its lines (code-page text, as
// the workflows give them), a cancel nothing.
Told told(const WorkflowResult& result, const std::string& done);

// Files dropped together: how far their import is (total 0 while the files are read).
Told import_progress_told(std::size_t done, std::size_t total);
// What it came to: one summary; each refused file or certificate, and why, in the details.
Told import_told(const ImportOutcome& outcome, std::size_t tried);

// The value of the result named name, or "".
std::string result_value(const WorkflowResult& result, const std::string& name);

// What the window says before an address is unblocked.
extern const char kUnblockWarning[];
// A blocked address as the window offers it (UTF-8): the address, why vornd blocks it, and
// the entry's description.
std::string blocked_choice_text(const vorn::packet::PeerStatus& peer);
// The address the status gives the entry vornd names statusName, or "".
std::string status_address_of(const std::string& statusName,
                              const vorn::packet::PacketStatus& status);

} // namespace vornconfig
