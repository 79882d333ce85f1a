// The one client of the packet engine's control socket (WireGuard in user space,
// wireguard-go, one socket per interface in kSocketDirectory). The key manager hands the
// engine this host's private key through it; the packet service sets the peers and reads
// their counters. Every exchange first checks the socket and the process behind it: the
// directory passes the trust rule for directories (secure/trusted_directory.h), and the
// socket and the process are root's or this user's. The engine's "get" answer begins with
// its private key: that answer is read into memory for secrets and the private_key line
// is dropped as it is parsed, so a caller gets the peers and nothing of the key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "secure/secret_bytes.h"

namespace vorn::engine {

// Where the engine keeps its control sockets (root's): <interface>.sock in it.
inline constexpr const char* kSocketDirectory = "/var/run/wireguard";

// A peer as the engine counts it.
struct EnginePeer {
    std::string publicKey;           // 64 hex digits, as the engine writes them
    long long lastHandshake = 0;     // seconds since the epoch; 0 when never
    unsigned long long received = 0; // bytes from the peer
    unsigned long long sent = 0;     // bytes to the peer
};

class EngineControl {
public:
    // The engine on interfaceName, its socket in directory (kSocketDirectory but in tests).
    explicit EngineControl(std::string_view interfaceName,
                           std::string directory = kSocketDirectory);

    // directory/<interface>.sock
    const std::string& socket_path() const { return m_path; }

    // One "set" exchange: lines (each ending in '\n') without the leading "set=1". False
    // with why when the engine is not to be trusted, does not answer or refused them.
    bool set(std::string_view lines, std::string& why) const;
    // The 32-byte secret as the engine's private key; the request is built in memory for
    // secrets and wiped with it.
    bool set_private_key(const vorn::secure::SecretBytes& secret, std::string& why) const;
    // The engine's peers and their counters, in its order ("get"); false with why (peers
    // then empty).
    bool get_peers(std::vector<EnginePeer>& peers, std::string& why) const;

private:
    bool exchange(const void* request, std::size_t size, std::vector<EnginePeer>& peers,
                  std::string& why) const;

    bool m_validName;
    std::string m_path;
};

} // namespace vorn::engine
