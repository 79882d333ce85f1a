// Handing one of this host's private keys to the packet engine (WireGuard in user space)
// over the engine's own control socket, so the key goes from the key manager's memory to
// the engine's and nowhere else: no file, no command line, no other process.
#pragma once

#include <string>
#include <string_view>

#include "key_crypto.h"

namespace vorn::keymgr {

// Where the engine keeps its control sockets, one per interface (root's only).
inline constexpr const char* kEngineSocketDir = "/var/run/wireguard";

// Writes the 32-byte secret as the engine's private key. The socket must be
// kEngineSocketDir/<interface>.sock, in a directory and of an owner (the engine's process
// included) that are root's or this service's user's. False with why.
bool give_engine_key(std::string_view interfaceName, const SecretBuffer& secret, std::string& why);

} // namespace vorn::keymgr
