/*
 * Sets up the service's Unix stream socket and runs its accept loop until a stop signal.
 * open_listener creates the socket (activated_listener instead takes one handed over at start),
 * and serve polls it together with a signalfd. start_connection counts each accepted connection in
 * a Connections record shared with every connection thread, then runs handle on a detached thread.
 * handle checks the peer's uid, reads one request frame, has KeyService answer it and writes the
 * reply; serve_connection then closes the connection and lowers the count. On a stop, serve closes
 * the listener, ends the service's waits and blocks until that count is zero.
 */
#include "listener.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "keymgr_codes.h"
#include "secure/trusted_directory.h"

namespace vorn::keymgr {

namespace {

// The size check leaves room for the terminating NUL copied with the path: with Linux's 108-byte
// sun_path, a path of at most 107 bytes fits and one of 108 is refused.
bool make_address(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when something accepts connections on the socket at address.
bool is_served(const sockaddr_un& address) {
    // A socket file left behind by a process that exited refuses the connect (ECONNREFUSED), so
    // only a live listener makes this true.
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return false;
    }
    bool served =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return served;
}

// The connections being served, so a stop can wait for them.
struct Connections {
    // open counts connections admitted and not yet closed; it is read and changed only under
    // mutex, and ended is notified at every decrement so serve can wait for zero.
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t open = 0;
};

// Only this user (or root) may talk to the service, whatever the socket's mode: a socket
// handed over by systemd may be open to others.
bool trusted_client(int connection) {
    // SO_PEERCRED gives the uid of the process that connected; a failing getsockopt counts as
    // refusal, and root is admitted besides the service's own uid.
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           (peer.uid == ::getuid() || peer.uid == 0);
}

// Also called from the accept loop's thread (through answer_busy), so the one-second deadline
// bounds how long a client that does not read can hold up accepting.
void answer_only(int connection, std::int32_t status) {
    Writer reply;
    reply.i32(status);
    const Frame& frame = reply.frame();
    write_all(connection, frame.data(), frame.size(), deadline_in(1));
}

// A refused client gets only the status; its request is never read.
void handle(int connection, KeyService& service) {
    if (!trusted_client(connection)) {
        answer_only(connection, KMI_ERR_REFUSED);
        return;
    }
    // The request may hold passwords and keys: it is read into memory for secrets.
    Frame body;
    // The outcome of the read goes to the service with the body, so the service chooses the reply
    // also when the frame could not be read; reading and writing each get their own deadline.
    Received how = receive_frame(connection, body, deadline_in(kTimeoutSeconds));
    Writer reply;
    service.answer(how, body, reply);
    const Frame& frame = reply.frame();
    write_all(connection, frame.data(), frame.size(), deadline_in(kTimeoutSeconds));
}

// Beyond the bound a client is told at once, without its request being read.
void answer_busy(int connection) {
    answer_only(connection, KMI_ERR_BUSY);
    ::close(connection);
}

struct Served {
    int connection;
    KeyService* service;
    Connections* connections;
};

// Takes ownership of the Served that start_connection allocated; the unique_ptr frees it when the
// thread returns. The count is lowered only after close, so once serve sees zero every connection
// descriptor is closed.
void* serve_connection(void* argument) {
    std::unique_ptr<Served> served(static_cast<Served*>(argument));
    handle(served->connection, *served->service);
    ::close(served->connection);
    std::lock_guard lock(served->connections->mutex);
    --served->connections->open;
    served->connections->ended.notify_all();
    return nullptr;
}

// A connection's thread needs little stack (the hashes keep their memory on the heap), so
// hundreds fit even in a 32-bit address space.
constexpr std::size_t kThreadStack = 256 * 1024;

// The count is raised before the thread exists, so a stop arriving meanwhile still waits for it.
// With the default bound of 256, a 257th connection while 256 are open is answered busy and
// closed.
void start_connection(int connection, KeyService& service, Connections& connections,
                      std::size_t maxConnections) {
    bool busy = false;
    {
        std::lock_guard lock(connections.mutex);
        busy = connections.open >= maxConnections;
        if (!busy) {
            ++connections.open;
        }
    }
    if (busy) {
        answer_busy(connection);
        return;
    }
    // Freed by serve_connection; only when pthread_create fails does it stay here to be deleted.
    auto* served = new Served{connection, &service, &connections};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kThreadStack);
    // Detached: no thread is joined, and their end is seen only through Connections.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread{};
    int failed = pthread_create(&thread, &attributes, serve_connection, served);
    pthread_attr_destroy(&attributes);
    // The thread never ran, so its share of the count is undone here and waiters are woken, as
    // serve_connection would have done.
    if (failed != 0) {
        delete served;
        {
            std::lock_guard lock(connections.mutex);
            --connections.open;
            connections.ended.notify_all();
        }
        answer_busy(connection);
    }
}

} // namespace

// Walks the slashes from position 1, so a leading '/' never yields an empty prefix: "/run/u/vorn"
// makes "/run", then "/run/u", then "/run/u/vorn" (the npos substring is the whole path). An
// existing prefix (EEXIST) is passed over; an empty path makes nothing and succeeds.
bool make_directories(const std::string& path, std::string& error) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            error = prefix + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// Order matters: the directory is made and checked before anything in it is removed, an existing
// path is removed only when it is a socket nobody answers, and the socket is bound under umask
// 0077 so it is never briefly open to others.
int open_listener(const std::string& path, std::string& error) {
    sockaddr_un address{};
    if (!make_address(path, address)) {
        error = path + ": socket path empty or longer than " +
                std::to_string(sizeof address.sun_path - 1) + " bytes";
        return -1;
    }
    // "keymgr.sock" gives ".", "/keymgr.sock" gives "/", and "/run/u/vorn/keymgr.sock" gives
    // "/run/u/vorn".
    std::size_t slash = path.rfind('/');
    std::string directory =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    if (!make_directories(directory, error)) {
        return -1;
    }
    // Clients trust the socket, so nobody else may be able to replace it.
    if (auto why = vorn::secure::untrusted_directory(directory)) {
        error = *why + "; refused";
        return -1;
    }
    struct stat existing {};
    // lstat, so a symbolic link at the path is reported as not a socket rather than followed.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            error = path + ": exists and is not a socket";
            return -1;
        }
        if (is_served(address)) {
            error = path + ": another key manager is serving this socket";
            return -1;
        }
        ::unlink(path.c_str());
    }
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Owner-only from the moment it exists.
    mode_t previous = ::umask(0077);
    int bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // bind's errno is kept at once, before umask and the calls below.
    int saved = errno;
    ::umask(previous);
    // The backlog of 16 bounds connections waiting to be accepted. A socket file is removed on
    // failure only when this bind created it.
    if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(listener, 16) != 0) {
        // bind's error when bind failed, else the errno that chmod or listen left.
        saved = bound != 0 ? saved : errno;
        error = path + ": " + std::strerror(saved);
        ::close(listener);
        if (bound == 0) {
            ::unlink(path.c_str());
        }
        return -1;
    }
    return listener;
}

namespace {

// Reads the signal that arrived: SIGHUP has the trust anchors read anew at their next use
// (true: serving goes on); any other stops the service.
bool reload_asked(int signals, KeyService& service) {
    // signalfd hands out one siginfo per read; a short read or any signal other than SIGHUP ends
    // serving.
    signalfd_siginfo info{};
    if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info) ||
        info.ssi_signo != SIGHUP) {
        return false;
    }
    service.reload_trust_anchors();
    return true;
}

} // namespace

// signalfd only receives signals that are blocked, hence the caller's mask. When signalfd fails
// the loop never runs, but the cleanup below still closes the listener and waits as usual,
// returning 1.
int serve(int listener, const std::string& path, const ServeOptions& options, KeyService& service) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    int signals = ::signalfd(-1, &stop, SFD_CLOEXEC);
    int status = 0;
    if (signals < 0) {
        std::fprintf(stderr, "keymgrd: signalfd: %s\n", std::strerror(errno));
        status = 1;
    }
    Connections connections;
    while (signals >= 0) {
        // Waits with no timeout on both the listener and the signals.
        pollfd watched[2] = {{listener, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "keymgrd: poll: %s\n", std::strerror(errno));
            status = 1;
            break;
        }
        // The signal is handled first, so a stop in the same round as a pending connection does
        // not accept it. A failed accept is passed over and the loop goes on.
        if (watched[1].revents != 0 && !reload_asked(signals, service)) {
            break;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                start_connection(connection, service, connections, options.maxConnections);
            }
        }
    }
    if (signals >= 0) {
        ::close(signals);
    }
    ::close(listener);
    if (options.removeSocket) {
        ::unlink(path.c_str());
    }
    // Requests under way finish (each within its deadlines), so no confirmed change is
    // cut short; the packet service's waits are answered at once.
    service.end_waits();
    std::unique_lock lock(connections.mutex);
    // The predicate is checked under the lock, so spurious wakeups and decrements made before this
    // wait are both handled.
    connections.ended.wait(lock, [&] { return connections.open == 0; });
    return status;
}

// The variables are removed whether or not they name this process, so programs it starts never see
// them. -1 lets the caller create its own socket; -2 means a handed-over socket was found but
// cannot be used.
int activated_listener(std::string& path, std::string& error) {
    const char* pid = std::getenv("LISTEN_PID");
    const char* count = std::getenv("LISTEN_FDS");
    if (pid == nullptr || count == nullptr) {
        return -1;
    }
    // strtol of text that is not a number gives 0, which never equals this pid.
    bool mine = std::strtol(pid, nullptr, 10) == ::getpid();
    // Not for the programs this one might start.
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    if (!mine) {
        return -1;
    }
    // Only the exact text "1" is accepted: "2" and "01" both give -2.
    if (std::strcmp(count, "1") != 0) {
        error = "socket activation: expected one socket, LISTEN_FDS=" + std::string(count);
        return -2;
    }
    int type = 0;
    int domain = 0;
    int listening = 0;
    socklen_t size = sizeof type;
    bool stream =
        ::getsockopt(kActivatedFd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
    size = sizeof domain;
    bool local =
        ::getsockopt(kActivatedFd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_UNIX;
    size = sizeof listening;
    bool accepts = ::getsockopt(kActivatedFd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
                   listening != 0;
    if (!stream || !local || !accepts) {
        error = "socket activation: descriptor 3 is not a listening Unix stream socket";
        return -2;
    }
    ::fcntl(kActivatedFd, F_SETFD, FD_CLOEXEC);
    sockaddr_un address{};
    size = sizeof address;
    // The path only labels the "serving" line: an unnamed or abstract address (leading NUL) gets a
    // placeholder, and strnlen stops at sun_path's end when it holds no NUL.
    if (::getsockname(kActivatedFd, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
        size > offsetof(sockaddr_un, sun_path) && address.sun_path[0] != '\0') {
        path.assign(address.sun_path, strnlen(address.sun_path, sizeof address.sun_path));
    } else {
        path = "(socket handed over, fd 3)";
    }
    return kActivatedFd;
}

} // namespace vorn::keymgr
