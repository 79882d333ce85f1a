// Whom the engine's control socket is believed from: it is handed the host's private key
// and tells the packet service which peers are protected, so another user must not be able
// to put a socket of theirs in its place or answer behind it.
#pragma once

#include <optional>
#include <string>

namespace vorn::engine {

// Why the socket at path cannot be trusted, nothing when it can: its directory must pass
// the trust rule for directories (secure/trusted_directory.h: root's or this user's, and
// nobody else can change it or any directory above it); it must be a socket (not a link)
// owned by root or this user.
std::optional<std::string> untrusted_socket(const std::string& path);

// Why the process behind a connected socket cannot be trusted (it runs as neither root nor
// this user), nothing when it can.
std::optional<std::string> untrusted_peer(int fd);

} // namespace vorn::engine
