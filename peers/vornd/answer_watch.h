// Which peers do not answer: traffic is being sent to them and their last handshake is
// older than 180 s. WireGuard's engine makes a new handshake every 120 s while traffic flows
// and uses no session key after 180 s (reject-after-time), so a peer sent traffic with no
// handshake for longer than that is not answering: it moved, or it is down. "Being sent"
// is the engine's bytes sent growing (its handshake initiations, one every 5 s, count) and
// having grown for at least those 5 s, so that a first handshake under way is no alarm.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "vorn/engine_control.h"

namespace vorn::packet {

inline constexpr long long kNoAnswerSeconds = 180;

class AnswerWatch {
public:
    // quietSeconds: bytes sent that have not grown for longer are no traffic being sent
    // now (more than the engine's 5 s between initiations and vornd's poll).
    explicit AnswerWatch(long long quietSeconds) : m_quietSeconds(quietSeconds) {}
    // The same, once the counters are read at another pace.
    void set_quiet_seconds(long long quietSeconds) { m_quietSeconds = quietSeconds; }

    // The engine's counters at now (seconds since the epoch); gives back the public keys of
    // the peers that do not answer.
    std::set<std::string> see(const std::vector<vorn::engine::EnginePeer>& peers, long long now);

private:
    struct Sending {
        unsigned long long sent = 0;
        long long grewAt = 0;       // when the bytes sent last grew; 0: not seen growing
        long long sendingSince = 0; // when they began to grow after a quiet time
    };
    long long m_quietSeconds;
    std::map<std::string, Sending> m_peers; // by public key
};

} // namespace vorn::packet
