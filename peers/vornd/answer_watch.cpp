/*
 * For each peer, identified by public key, records when its bytes sent last grew and when growth
 * began after a quiet time. Each call reports the peers that have been sending for at least 5 s
 * with a stale handshake.
 */
#include "answer_watch.h"

namespace vorn::packet {

namespace {

// WireGuard's rekey-timeout: how long an initiation waits for its answer.
constexpr long long kHandshakeWaitSeconds = 5;

} // namespace

std::set<std::string> AnswerWatch::see(const std::vector<vorn::engine::EnginePeer>& peers,
                                       long long now) {
    std::map<std::string, Sending> seen;
    std::set<std::string> unanswered;
    for (const vorn::engine::EnginePeer& peer : peers) {
        auto before = m_peers.find(peer.publicKey);
        Sending sending;
        sending.sent = peer.sent;
        // First seen, or counted afresh by a restarted engine: nothing known of growth yet.
        if (before != m_peers.end() && peer.sent >= before->second.sent) {
            sending = before->second;
            if (peer.sent > sending.sent) {
                // For example, with quietSeconds 30, growth last seen at 100 and new growth at
                // 140, the gap of 40 counts as quiet, so sendingSince becomes 140.
                const bool quiet = sending.grewAt == 0 || now - sending.grewAt > m_quietSeconds;
                sending.sendingSince = quiet ? now : sending.sendingSince;
                sending.grewAt = now;
                sending.sent = peer.sent;
            }
        }
        // The bytes must have grown within the quiet window, and sending must have lasted at least
        // kHandshakeWaitSeconds, so that a first handshake still under way raises no alarm.
        const bool sendingNow = sending.grewAt != 0 && now - sending.grewAt <= m_quietSeconds &&
                                now - sending.sendingSince >= kHandshakeWaitSeconds;
        const bool stale = peer.lastHandshake == 0 || now - peer.lastHandshake > kNoAnswerSeconds;
        if (sendingNow && stale) {
            unanswered.insert(peer.publicKey);
        }
        seen[peer.publicKey] = sending;
    }
    // Peers absent from this call are dropped, so a peer that returns later starts afresh.
    m_peers = std::move(seen);
    return unanswered;
}

} // namespace vorn::packet
