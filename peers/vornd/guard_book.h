// Every address vornd has guarded, and every one a person unblocked: nothing opens by
// surprise. An address an entry named stays guarded (its unreachable route) when the entry
// goes, when it cannot be protected and across restarts, until it is protected or a person
// unblocks it; an unblocked address goes in clear until a new entry names it or it becomes
// protected. Kept in the state directory's file `peers`, one address a line:
//   ADDRESS                                        (older files: a guarded address)
//   ADDRESS<TAB>guarded<TAB>REASON<TAB>NAMES<TAB>DESCRIPTION
//   ADDRESS<TAB>released<TAB><TAB>NAMES<TAB>
// NAMES: the entries that named it, separated by ','; fields escaped as %XX for '%' and
// control bytes. A line that cannot be read is skipped.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "peer_plan.h"

namespace vorn::packet {

inline constexpr const char kRemovedReason[] = "removed; stays blocked until unblocked";
inline constexpr const char kKeptReason[] = "kept from the last run; waiting for a login";
// An address whose entry now names another: "the peer moved to A.B.C.D; stays blocked
// until unblocked".
std::string moved_reason(const std::string& newAddress);

struct GuardedAddress {
    std::set<std::string> names; // the entries that named it last; empty: none since removed
    std::string reason;          // why, when no entry names it now (removed, moved, kept)
    std::string description;     // of the entry that named it last
};

// A released address remembers who named it then: another entry naming it guards it again.
using ReleasedAddresses = std::map<std::string, std::set<std::string>>;

class GuardBook {
public:
    // What the state file kept: every guarded address waits for a login (a removed or moved one
    // keeps its reason).
    static GuardBook from_text(const std::string& text);
    std::string text() const;

    struct Changes {
        std::vector<std::string> guarded; // named for the first time: guard them
        std::vector<std::string> removed; // no entry names them any more
        // Left by an entry that names another address now: the old address, the new one.
        std::vector<std::pair<std::string, std::string>> moved;
        std::vector<std::string> releaseEnded; // named anew after an unblock: guard them
    };
    // Follows what the key manager names now.
    Changes follow(const Plan& plan);

    // Lets a guarded address go in clear; false when it is not guarded.
    bool release(const std::string& address);
    // A released address that is protected now is guarded again.
    bool end_release(const std::string& address);

    const std::map<std::string, GuardedAddress>& guarded() const { return m_guarded; }
    const ReleasedAddresses& released() const { return m_released; }

private:
    std::map<std::string, GuardedAddress> m_guarded;
    ReleasedAddresses m_released;
};

} // namespace vorn::packet
