// What the packet service (vornd) protects, as it last wrote it: the reader every view of
// the packet path uses (vornconfig status, the menu, the window, the driver module).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::packet {

struct PeerStatus {
    std::string name;    // the store's entry name (peer_status_name); empty: no entry names it now
    std::string address; // dotted IPv4
    bool protectedNow;   // routed into the engine (else blocked)
    long long lastHandshake;           // seconds since the epoch; 0: never
    unsigned long long received, sent; // bytes
    std::string reason{};              // why the address is blocked; empty when protected
    std::string description{};         // the entry's DESCRIPTION; empty when none
    // Traffic is being sent to a protected peer and its last handshake is older than 180 s
    // (WireGuard's reject-after-time: no session key is used longer): it does not answer.
    bool noAnswer{};
};

struct PacketStatus {
    enum class Service {
        absent,     // no status: vornd has not run here
        running,    // vornd runs and wrote this within 15 s
        stopped,    // vornd's last word on its way out
        stale,      // vornd has not rewritten it for more than 15 s
        gone,       // vornd ended without a last word (its lock is free)
        unreadable, // a status is there but is not to be believed (problems says why)
    } service;
    long long ageSeconds; // since vornd last wrote it
    std::string interfaceName, hostKey, storeState, engineProblem;
    bool engineRunning;
    std::vector<PeerStatus> peers;
    std::vector<std::string> problems;
    std::vector<std::pair<std::string, long>> parameters; // the driver's request-16 values
    std::string unblockDirectory{};                       // where vornd takes unblock requests
};

// How a peer line names its entry: the key manager's key form of a name, "NSID:HEX"
// ("8:0011..."; keymgr_protocol's entry_name.h), with node the name's bytes. vornd writes it,
// and a view matches its stored entries to the peers by it.
std::string peer_status_name(std::uint8_t nsid, std::string_view node);

// $VORN_PACKET_STATUS when set, else /run/vorn/vornd.status.
std::string packet_status_path();

// Never throws. The status is believed only where vornd would have written it: a regular
// file of root's or this user's that nobody else can write, in a directory the trust rule
// accepts (secure/trusted_file.h), read without following a link. Otherwise, and for a
// file in a format this reader does not know, unreadable, with nothing from the file but
// why (the one problem). absent: no file. running, stale or gone by vornd's lock beside
// the file (vorn/status_liveness.h): gone as soon as nothing holds it; stale, when the lock
// cannot tell, after 15 s. While vornd does not run (stopped, stale, gone) the status is
// read as what holds now: the engine has gone with vornd and every address it named stays
// blocked, a protected one with the reason "vornd is not running". A line that cannot be
// read is skipped and named in problems.
PacketStatus read_packet_status(const std::string& path);

} // namespace vorn::packet
