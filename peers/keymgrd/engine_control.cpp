// The engine's control protocol: "set=1", "private_key=<64 hex digits>", an empty line; it
// answers "errno=N" and an empty line.
#include "engine_control.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "keymgr_wire.h"
#include "secure/descriptor.h"

namespace vorn::keymgr {

namespace {

// The key write and the wait for the answer each get this many seconds from their own start.
constexpr int kEngineSeconds = 5;

// Root, or the effective user this service runs as.
bool trusted_owner(uid_t owner) {
    return owner == 0 || owner == ::geteuid();
}

// The directory and the socket: nobody but root or this user could have put them there.
bool trusted_path(const std::string& path, std::string& why) {
    struct stat directory {};
    struct stat socketFile {};
    // lstat does not follow links, so a symlink in place of the directory or the socket fails the
    // type checks; a directory writable by group or others is refused, as another user could
    // replace the socket in it.
    if (::lstat(kEngineSocketDir, &directory) != 0 || !S_ISDIR(directory.st_mode) ||
        !trusted_owner(directory.st_uid) || (directory.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = std::string(kEngineSocketDir) + " is missing or not the engine's own directory";
        return false;
    }
    if (::lstat(path.c_str(), &socketFile) != 0 || !S_ISSOCK(socketFile.st_mode)) {
        why = "no engine runs on that interface (" + path + " is not a socket)";
        return false;
    }
    if (!trusted_owner(socketFile.st_uid)) {
        why = path + " belongs to another user";
        return false;
    }
    return true;
}

bool connect_engine(int fd, const std::string& path, std::string& why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero as well, hence >=.
    if (path.size() >= sizeof address.sun_path) {
        why = "the engine's socket path is too long";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        why = "the engine does not answer on " + path + ": " + std::strerror(errno);
        return false;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED gives the user of the process behind the socket, checked besides the socket
    // file's owner.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || !trusted_owner(peer.uid)) {
        why = "the process behind " + path + " is another user's";
        return false;
    }
    return true;
}

// The engine's answer, up to its empty line; "errno=0" is success.
bool engine_accepted(int fd, std::string& why) {
    std::string answer;
    const std::int64_t deadline = deadline_in(kEngineSeconds);
    // Reading stops at the blank line, after 256 bytes, or when the engine closes; only the start
    // of what came is judged, so "errno=22" refuses with "(errno=22)" in why.
    while (answer.find("\n\n") == std::string::npos && answer.size() < 256) {
        pollfd wait{fd, POLLIN, 0};
        const std::int64_t left = deadline - now_ms();
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) {
            why = "the engine did not answer in time";
            return false;
        }
        char chunk[128];
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
            break;
        }
        answer.append(chunk, static_cast<std::size_t>(got));
    }
    if (answer.rfind("errno=0\n", 0) != 0) {
        why = "the engine refused the key (" + answer.substr(0, answer.find('\n')) + ")";
        return false;
    }
    return true;
}

} // namespace

bool give_engine_key(std::string_view interfaceName, const SecretBuffer& secret, std::string& why) {
    const std::string path =
        std::string(kEngineSocketDir) + "/" + std::string(interfaceName) + ".sock";
    if (!valid_interface_name(interfaceName) || secret.size() != kX25519Bytes) {
        why = "not an interface name";
        return false;
    }
    if (!trusted_path(path, why)) {
        return false;
    }
    vorn::secure::Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 || !connect_engine(fd.get(), path, why)) {
        return false;
    }
    static constexpr char kHead[] = "set=1\nprivate_key=";
    static constexpr char kDigits[] = "0123456789abcdef";
    // The request lives in locked memory and is wiped with it.
    SecretBuffer request(sizeof kHead - 1 + 2 * kX25519Bytes + 2);
    if (!request.ok()) {
        why = "no locked memory for the key";
        return false;
    }
    unsigned char* out = request.data();
    std::memcpy(out, kHead, sizeof kHead - 1);
    out += sizeof kHead - 1;
    // High nibble first: a key byte 0xa7 becomes 'a' then '7'.
    for (std::size_t i = 0; i < kX25519Bytes; ++i) {
        *out++ = static_cast<unsigned char>(kDigits[secret.data()[i] >> 4]);
        *out++ = static_cast<unsigned char>(kDigits[secret.data()[i] & 0x0f]);
    }
    *out++ = '\n';
    *out = '\n';
    // The request gets its own five-second deadline; the answer is then awaited with a fresh one.
    if (!write_all(fd.get(), request.data(), request.size(), deadline_in(kEngineSeconds))) {
        why = "the engine's socket took no key";
        return false;
    }
    return engine_accepted(fd.get(), why);
}

} // namespace vorn::keymgr
