// The packet status file's text, as vornd writes it and read_packet_status reads it.
//
// One "key=value" line each, the first "vorn-packet-status=1" (the format's version), then
//   written=SECONDS            when vornd wrote it (since the epoch)
//   service=running|stopped    stopped: vornd's last word on its way out
//   interface= host-key= store= engine=running|stopped engine-problem=
//   unblock-requests=DIR       where vornd takes requests to unblock an address
//   parameter=NAME VALUE       one per driver parameter
//   peer=NAME ADDRESS protected|blocked HANDSHAKE RECEIVED SENT REASON DESCRIPTION ANSWER
//                              ANSWER: "no-answer" for a protected peer sent traffic that
//                              does not answer (PeerStatus::noAnswer), else "-"
//   problem=TEXT               one per problem
// Values are escaped as %XX for '%', control bytes and bytes above 0x7e, and in the
// space-separated lines for the space too, so that a name is one field on one line. There
// an empty value is written "-" (and a value that is "-" as "%2D"): NAME is "-" for an
// address no entry names now, REASON for a protected peer. Readers skip keys they do not
// know and fields after the last they know, and read the six-field peer lines of older
// files; a new version number means an incompatible change.
#pragma once

#include <string>

#include "vorn/packet_status.h"

namespace vorn::packet {

inline constexpr long long kPacketStatusStaleSeconds = 15;

std::string packet_status_text(const PacketStatus& status, long long writtenAt);

} // namespace vorn::packet
