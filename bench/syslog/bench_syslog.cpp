// vorn_syslog beside a bare sendto loop of the same datagrams (the floor) and glibc's
// syslog(3) over /dev/log (the peer), each to a listener of the bench's own: UDP
// 127.0.0.1:514 in a private network namespace, /dev/log in a private mount namespace.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench.h"
#include "vorn/vornlog.h"

namespace {

constexpr int kBatch = 2000; // messages per round and side
constexpr int kChunk = 50;   // messages a side sends before the next side's turn

std::string private_namespaces() {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return std::string("cannot make private namespaces: ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    int descriptor = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(descriptor, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(descriptor, SIOCSIFFLAGS, &request) == 0;
    ::close(descriptor);
    return up ? std::string() : "cannot bring lo up";
}

// A socket bound where the datagrams go, drained by a thread of its own until stopped.
class Listener {
public:
    explicit Listener(int descriptor) : m_descriptor(descriptor) {
        timeval wait{0, 100'000};
        ::setsockopt(m_descriptor, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        m_thread = std::thread([this] {
            char buffer[2048];
            while (!m_stop.load()) {
                if (::recv(m_descriptor, buffer, sizeof buffer, 0) > 0) {
                    ++m_received;
                }
            }
        });
    }
    ~Listener() {
        m_stop = true;
        m_thread.join();
        ::close(m_descriptor);
    }
    long received() const { return m_received.load(); }

private:
    int m_descriptor;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_received{0};
    std::thread m_thread;
};

int udp_listener() {
    int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(514);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// /dev/log of this mount namespace alone: a fresh /dev holding only the listener.
int dev_log_listener() {
    if (::mount("bench", "/dev", "tmpfs", 0, "mode=0755") != 0) {
        return -1;
    }
    int descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "/dev/log");
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

double timed(auto&& work) {
    double start = bench::cpu_ns();
    work();
    return bench::cpu_ns() - start;
}

// What the product sends for message i: the format and arguments a caller gives.
void ours(int i) {
    vorn_syslog(VORN_LOG_NOTICE, "tunnel %s: peer %d.%d.%d.%d up, key %08x", "office", 10, 1,
                i & 255, 7, 0xC0FFEEU + static_cast<unsigned>(i));
}

std::string stamp();

const char kPlain[] = "IP ADDR TO NAME CACHE DISABLED DUE TO MEMORY ALLOC FAILURE\n";

void ours_plain(int) {
    vorn_syslog(VORN_LOG_ERR, kPlain);
}

void their_formatted(int i) {
    syslog(LOG_NOTICE, "tunnel %s: peer %d.%d.%d.%d up, key %08x", "office", 10, 1, i & 255, 7,
           0xC0FFEEU + static_cast<unsigned>(i));
}

void their_plain(int) {
    syslog(LOG_ERR, "%s", kPlain);
}

// The datagram vorn_syslog sends for message i, formatted beforehand for the floor.
std::string formatted(int i) {
    char text[1100];
    std::snprintf(text, sizeof text, "<%d>%s vornbench: tunnel %s: peer %d.%d.%d.%d up, key %08x",
                  VORN_LOG_NOTICE, stamp().c_str(), "office", 10, 1, i & 255, 7,
                  0xC0FFEEU + static_cast<unsigned>(i));
    return text;
}

std::string plain(int) {
    char text[1100];
    std::snprintf(text, sizeof text, "<%d>%s vornbench: %s", VORN_LOG_ERR, stamp().c_str(), kPlain);
    return text;
}

// Ours, the floor (a bare sendto of the same datagrams) and the peer, round by round. A
// round sends its messages in small chunks, the sides taking turns chunk by chunk and
// each chunk led by another side: what a datagram costs depends on whether the listener
// has to be woken for it, and that should weigh on every side alike.
// NOLINTNEXTLINE(readability-function-size): the interleaved rounds of one figure
void measure(const std::string& name, void (*mine)(int), std::string (*datagram)(int),
             void (*theirs)(int)) {
    std::vector<std::string> datagrams;
    for (int i = 0; i < kBatch; ++i) {
        datagrams.push_back(datagram(i));
    }
    int floorSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(514);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto oursChunk = [mine](int first) {
        for (int i = first; i < first + kChunk; ++i) {
            mine(i);
        }
    };
    auto floorChunk = [&](int first) {
        for (int i = first; i < first + kChunk; ++i) {
            const std::string& text = datagrams[static_cast<std::size_t>(i)];
            ::sendto(floorSocket, text.data(), text.size(), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    };
    auto peerChunk = [theirs](int first) {
        for (int i = first; i < first + kChunk; ++i) {
            theirs(i);
        }
    };
    bench::Figure figure;
    double start = bench::now_ns();
    for (int round = 0; round < 200 && (round < 10 || bench::now_ns() - start < 3e9); ++round) {
        double sides[3] = {0, 0, 0};
        const int count = theirs != nullptr ? 3 : 2;
        for (int first = 0, turn = round; first < kBatch; first += kChunk, ++turn) {
            for (int k = 0; k < count; ++k) {
                int side = (turn + k) % count;
                sides[side] += side == 0   ? timed([&] { oursChunk(first); })
                               : side == 1 ? timed([&] { floorChunk(first); })
                                           : timed([&] { peerChunk(first); });
            }
        }
        figure.ours.push_back(sides[0]);
        figure.floor.push_back(sides[1]);
        if (theirs != nullptr) {
            figure.peer.push_back(sides[2]);
        }
    }
    ::close(floorSocket);
    // Time per message; the rate against the floor (messages per second) is the inverse.
    bench::report(name + ", time per message", figure, "ns", kBatch);
    auto rate = bench::ratios(figure.floor, figure.ours);
    std::printf("%s, rate against the floor: %s (min %s)\n", name.c_str(),
                bench::number(bench::median(rate)).c_str(),
                bench::number(bench::minimum(rate)).c_str());
}

std::string stamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%b %d %H:%M:%S", &local);
    return text;
}

} // namespace

int main() {
    std::string why = private_namespaces();
    if (!why.empty()) {
        bench::skipped("vorn_syslog", why);
        return 0;
    }
    int udp = udp_listener();
    if (udp < 0) {
        bench::skipped("vorn_syslog", "cannot bind 127.0.0.1:514");
        return 0;
    }
    Listener listener(udp);
    vorn_openlog("vornbench", VORN_LOG_DEBUG);

    int devLog = dev_log_listener();
    std::unique_ptr<Listener> peerListener;
    if (devLog >= 0) {
        peerListener = std::make_unique<Listener>(devLog);
        openlog("vornbench", LOG_NDELAY, LOG_USER);
    }
    const bool peer = peerListener != nullptr;

    // A message a caller formats with arguments, and the library's own (the address
    // cache's), which has none.
    measure("vorn_syslog, formatted message", ours, formatted, peer ? their_formatted : nullptr);
    measure("vorn_syslog, the address cache's message", ours_plain, plain,
            peer ? their_plain : nullptr);
    if (!peer) {
        bench::skipped("vorn_syslog (peer)",
                       "cannot put a listener on /dev/log in a private mount namespace");
    }
    return 0;
}
