// What the packet service (vornd) protects, as vornconfig shows it in the status command,
// the menu and the window: a table of the peers, and one line when the service is not
// running or its status is not to be believed. Every value from the status file is shown
// through shown_status_value, so that no byte of it reaches a terminal as a control.
#pragma once

#include <string>
#include <vector>

#include "vorn/packet_status.h"

namespace vornconfig {

// A value from the status file for a terminal or a label: control bytes (and DEL) as
// "\xNN", the backslash doubled, so that nothing in it is an escape sequence or a line end.
std::string shown_status_value(const std::string& value);

// What is said of a protected peer that does not answer (PeerStatus::noAnswer).
inline constexpr const char kNoAnswerText[] =
    "no answer: traffic is sent, the last handshake is over 180 s old; still protected, "
    "nothing leaves in clear (has the peer moved? vornconfig move NSID:NODE A.B.C.D)";

// The engine, this host's key and the key manager's state (or, while vornd does not run,
// that the addresses below stay blocked); a line for each peer (its name, "-" for none,
// address, protected, "no answer" (a protected peer sent traffic that does not answer) or
// blocked, last handshake, bytes received and sent, description), with "blocked: REASON"
// under a blocked one and kNoAnswerText under one that does not answer; then each problem. Nothing
// for a status that is absent or unreadable. Lines without their line ends.
std::vector<std::string> packet_status_lines(const vorn::packet::PacketStatus& status);

// Why the status read from path is not a running service's, in one line: vornd absent,
// stopped, ended or no longer writing, or the status not to be believed. "" while it runs.
std::string packet_service_problem(const vorn::packet::PacketStatus& status,
                                   const std::string& path);

} // namespace vornconfig
