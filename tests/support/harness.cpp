/*
 * Gives the tests their shared helpers: writing files, planting a running packet service's status,
 * pointing the driver loader at the request-log driver and reading its log back, and running a
 * test body in a forked child with its own network namespace. run_isolated makes a scratch
 * directory, then has run_in_namespaces call isolate in the child, which brings up lo, writes a
 * hosts file and a resolver file, and bind-mounts both over the ones in /etc before the body runs.
 * s_hostsPath is set by isolate so that hosts_path() can give the body the host-side file to
 * rewrite. SyslogListener owns one UDP socket on the loopback port 514 and waits up to five
 * seconds for each datagram.
 */
#include "harness.h"

#include "scratch_root.h"
#include "vorn/packet_status_text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::test {
namespace {

// Set only by isolate, in the child; anywhere else hosts_path() returns it empty.
std::string s_hostsPath;

bool bring_up_loopback() {
    int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // SIOCSIFFLAGS replaces every flag at once, so the current flags are read first and UP and
    // RUNNING are ORed in; if the read fails, ok is false and the write is skipped.
    bool ok = ::ioctl(descriptor, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ok && ::ioctl(descriptor, SIOCSIFFLAGS, &request) == 0;
    ::close(descriptor);
    return ok;
}

bool bind_over(const std::string& source, const char* target) {
    return ::mount(source.c_str(), target, nullptr, MS_BIND, nullptr) == 0;
}

// In the child, in its new namespaces: lo, the hosts file and a resolver that answers
// nothing; what could not be done, if anything.
std::string isolate(const std::string& directory, const std::string& hostsText) {
    if (!bring_up_loopback()) {
        return "cannot bring up lo in the new network namespace";
    }
    // Kept before the bind so a body can rewrite this file and see the change through /etc/hosts.
    s_hostsPath = directory + "/hosts";
    write_file(s_hostsPath, hostsText);
    // One attempt with a one-second timeout against the loopback, so a name not in the hosts file
    // fails quickly instead of leaving the namespace.
    write_file(directory + "/resolv.conf", "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    if (!bind_over(s_hostsPath, "/etc/hosts")) {
        return "cannot bind-mount a private /etc/hosts";
    }
    if (!bind_over(directory + "/resolv.conf", "/etc/resolv.conf")) {
        return "cannot bind-mount a private /etc/resolv.conf";
    }
    return {};
}

} // namespace

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // A fatal assertion here returns only from write_file; the calling test keeps running, with
    // the failure recorded.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

void plant_packet_status(const std::vector<std::pair<std::string, long>>& parameters) {
    vorn::packet::PacketStatus status{};
    status.service = vorn::packet::PacketStatus::Service::running;
    status.parameters = parameters;
    write_file(
        vorn::packet::packet_status_path(),
        vorn::packet::packet_status_text(status, static_cast<long long>(std::time(nullptr))));
}

std::string use_recording_driver() {
    const char* root = std::getenv("VORN_ROOT");
    EXPECT_NE(root, nullptr) << "a scratch root first";
    // Without VORN_ROOT the failure is recorded but a path under /nonexistent is still set, so the
    // driver's appends fail and recorded_requests() comes back empty.
    std::string log = std::string(root != nullptr ? root : "/nonexistent") + "/requests";
    ::setenv("VORN_RECORDING_LOG", log.c_str(), 1);
    ::setenv("VORN_DRIVER_PATH", VORN_TEST_RECORDING_DIR, 1);
    return VORN_TEST_RECORDING_DIR;
}

std::vector<int> recorded_requests() {
    std::vector<int> requests;
    const char* log = std::getenv("VORN_RECORDING_LOG");
    // An unset variable or a file not yet written gives a failed stream and so an empty vector.
    std::ifstream in(log != nullptr ? log : "");
    int request = 0;
    while (in >> request) {
        requests.push_back(request);
    }
    return requests;
}

int count_of(const std::vector<int>& requests, int request) {
    int count = 0;
    for (int each : requests) {
        count += each == request ? 1 : 0;
    }
    return count;
}

const std::string& hosts_path() {
    return s_hostsPath;
}

NamespaceRun run_isolated(const std::string& hostsText, const std::function<void()>& body) {
    // Outlives the child, which leaves with _exit and removes nothing.
    const ScratchDirectory scratch;
    // scratch is captured by reference, so it has to outlive run_in_namespaces, which is why it is
    // a local of this frame.
    return run_in_namespaces(
        CLONE_NEWNET, [&] { return isolate(scratch.path(), hostsText); }, body);
}

SyslogListener::SyslogListener() {
    m_descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(514);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind (port taken or not permitted) closes the socket and leaves -1, which ready()
    // reports as false.
    if (m_descriptor >= 0 &&
        ::bind(m_descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

SyslogListener::~SyslogListener() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

std::optional<std::string> SyslogListener::receive() {
    pollfd wait{m_descriptor, POLLIN, 0};
    // The descriptor test comes first, so poll is never called on -1; a timeout, an error or
    // nothing readable all give nullopt.
    if (m_descriptor < 0 || ::poll(&wait, 1, 5000) != 1) {
        return std::nullopt;
    }
    char buffer[4096];
    // A datagram longer than 4096 bytes comes back cut to the buffer.
    ssize_t length = ::recv(m_descriptor, buffer, sizeof buffer, 0);
    if (length < 0) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<size_t>(length));
}

} // namespace vorn::test
