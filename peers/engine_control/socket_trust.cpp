/*
 * Decides whether the engine's control socket and the process behind it may be spoken to: nullopt
 * when so, otherwise the reason in words. untrusted_socket checks the path before connecting,
 * first its directory by the shared directory rule, then the path itself. untrusted_peer checks
 * the connected process, so both checks share one rule for users.
 */
#include "socket_trust.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "secure/trusted_directory.h"

namespace vorn::engine {

namespace {

// Only root (uid 0) or this process's effective user passes.
bool trusted_user(uid_t user) {
    return user == 0 || user == ::geteuid();
}

} // namespace

std::optional<std::string> untrusted_socket(const std::string& path) {
    if (auto why = vorn::secure::untrusted_directory_of(path)) {
        return why;
    }
    struct stat socketFile {};
    // lstat does not follow a symbolic link, so a link at the path fails S_ISSOCK and is refused.
    if (::lstat(path.c_str(), &socketFile) != 0 || !S_ISSOCK(socketFile.st_mode)) {
        return "no engine runs there (" + path + " is not a socket)";
    }
    if (!trusted_user(socketFile.st_uid)) {
        return path + ": the socket belongs to another user";
    }
    return std::nullopt;
}

std::optional<std::string> untrusted_peer(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED reports the credentials of the process that connected on the other end.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
        return std::string("the engine's process could not be told");
    }
    if (!trusted_user(peer.uid)) {
        return "the process behind the engine's socket is another user's (uid " +
               std::to_string(peer.uid) + ")";
    }
    return std::nullopt;
}

} // namespace vorn::engine
