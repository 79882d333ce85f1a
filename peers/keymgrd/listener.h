// The service's Unix socket: created owner-only (or handed over by systemd), each
// connection (one operation) served on a thread of its own until SIGTERM or SIGINT.
#pragma once

#include <cstddef>
#include <string>

#include "key_service.h"

namespace vorn::keymgr {

// The first descriptor systemd hands over.
constexpr int kActivatedFd = 3;

struct ServeOptions {
    // Connections served at once; beyond them a client is answered KMI_ERR_BUSY.
    std::size_t maxConnections = 256;
    // False for a socket systemd handed over: it stays for the next start.
    bool removeSocket = true;
};

// Creates the parent directory when missing and replaces a stale socket; refuses a path
// that another running key manager serves or that is not a socket. -1 with error set.
int open_listener(const std::string& path, std::string& error);

// The listening socket systemd handed over (LISTEN_PID is this process, LISTEN_FDS=1),
// with its path; -1 when there is none, -2 with error set when it is not usable.
int activated_listener(std::string& path, std::string& error);

// SIGTERM, SIGINT and SIGHUP must be blocked in the caller's thread; SIGHUP has the trust
// anchors read anew. Returns the exit status once
// every connection under way has ended.
int serve(int listener, const std::string& path, const ServeOptions& options, KeyService& service);

// Creates each missing directory of path with mode 0700.
bool make_directories(const std::string& path, std::string& error);

} // namespace vorn::keymgr
