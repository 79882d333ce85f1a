// What the packet service (vornd) protects, as it last wrote it: the reader every view of
// the packet path uses (vornconfig status, the menu, the window, the driver module).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vorn::packet {

struct PeerStatus {
    std::string name;                  // the store's entry name; empty: no entry names it now
    std::string address;               // dotted IPv4
    bool protectedNow;                 // routed into the engine (else blocked)
    long long lastHandshake;           // seconds since the epoch; 0: never
    unsigned long long received, sent; // bytes
    std::string reason{};              // why the address is blocked; empty when protected
    std::string description{};         // the entry's DESCRIPTION; empty when none
};

struct PacketStatus {
    enum class Service { absent, running, stopped, stale } service;
    long long ageSeconds; // since vornd last wrote it
    std::string interfaceName, hostKey, storeState, engineProblem;
    bool engineRunning;
    std::vector<PeerStatus> peers;
    std::vector<std::string> problems;
    std::vector<std::pair<std::string, long>> parameters; // the driver's request-16 values
    std::string unblockDirectory{};                       // where vornd takes unblock requests
};

// $VORN_PACKET_STATUS when set, else /run/vorn/vornd.status.
std::string packet_status_path();

// Never throws. absent: no file, or not one vornd wrote (problems says which); stale: vornd
// has not rewritten it for more than 15 s; stopped: vornd wrote its last status on its way
// out. A line that cannot be read is skipped and named in problems.
PacketStatus read_packet_status(const std::string& path);

} // namespace vorn::packet
