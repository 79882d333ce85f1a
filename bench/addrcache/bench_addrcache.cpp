// vorn_addr_to_name answering from its cache, with 10 to 10,000 addresses cached, beside
// a hash lookup and copy of the name (the floor) and getnameinfo with NI_NAMEREQD through
// a private /etc/hosts holding the same names (the peer), in namespaces of the bench's own.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netdb.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "bench.h"
#include "vorn/addrtext.h"

namespace {

std::string s_dir;

std::string path(const char* name) {
    return s_dir + "/" + name;
}

void write_text(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string bind_over(const char* name, const char* target, const std::string& text) {
    write_text(path(name), text);
    if (::mount(path(name).c_str(), target, nullptr, MS_BIND, nullptr) != 0) {
        return std::string("cannot bind-mount over ") + target + ": " + std::strerror(errno);
    }
    return {};
}

// Resolver answers from a hosts file of our own only; nothing leaves the machine.
std::string private_resolver() {
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
        return std::string("cannot make private namespaces: ") + std::strerror(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    }
    std::string why = bind_over("hosts", "/etc/hosts", "127.0.0.1 localhost\n");
    if (why.empty()) {
        why = bind_over("resolv.conf", "/etc/resolv.conf", "options attempts:1 timeout:1\n");
    }
    if (why.empty()) {
        why = bind_over("nsswitch.conf", "/etc/nsswitch.conf", "hosts: files\n");
    }
    return why;
}

uint32_t address_of(int i) {
    return htonl((10U << 24) | (static_cast<uint32_t>(i / 250) << 8) |
                 static_cast<uint32_t>(i % 250 + 1) | (1U << 16));
}

std::string name_of(int i) {
    return "host" + std::to_string(i) + ".bench.example";
}

std::string hosts_text(int from, int to) {
    std::string text;
    char dotted[INET_ADDRSTRLEN];
    for (int i = from; i < to; ++i) {
        uint32_t address = address_of(i);
        inet_ntop(AF_INET, &address, dotted, sizeof dotted);
        text += std::string(dotted) + " " + name_of(i) + "\n";
    }
    return text;
}

// The name's bytes count as used, so that the compiler copies them all.
void escape(char* name) {
    asm volatile("" : : "r"(name) : "memory");
}

double timed(auto&& work) {
    double start = bench::cpu_ns();
    work();
    return bench::cpu_ns() - start;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): one measurement, set up, interleaved, printed
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_addrcache DIR\n", stderr);
        return 64;
    }
    s_dir = argv[1];
    std::string why = private_resolver();
    if (!why.empty()) {
        bench::skipped("vorn_addr_to_name", why);
        return 0;
    }
    std::unordered_map<uint32_t, std::string> floor;
    std::mt19937 random(14);
    int cached = 0;
    for (int size : {10, 100, 1000, 10000}) {
        // Cache the next names, a thousand at a time so that the resolver's file stays short.
        while (cached < size) {
            int batch = std::min(size, cached + 1000);
            write_text(path("hosts"), hosts_text(cached, batch));
            for (int i = cached; i < batch; ++i) {
                char name[VORN_HOST_NAME_SIZE];
                if (vorn_addr_to_name(address_of(i), name) != 0 || name != name_of(i)) {
                    std::fprintf(stderr, "bench: %s did not resolve\n", name_of(i).c_str());
                    return 1;
                }
                floor.emplace(address_of(i), name_of(i));
            }
            cached = batch;
        }
        write_text(path("hosts"), hosts_text(0, size));

        // Hits spread over every cached address, in an order that no cache line predicts.
        std::vector<uint32_t> order;
        for (int i = 0; i < 4096; ++i) {
            order.push_back(address_of(static_cast<int>(random() % static_cast<unsigned>(size))));
        }
        const int peerLookups = size >= 1000 ? 8 : 64;
        bench::Figure figure;
        auto ours = [&] {
            char name[VORN_HOST_NAME_SIZE];
            for (uint32_t address : order) {
                vorn_addr_to_name(address, name);
                escape(name);
            }
        };
        auto hash = [&] {
            char name[VORN_HOST_NAME_SIZE];
            for (uint32_t address : order) {
                auto found = floor.find(address);
                if (found != floor.end()) {
                    std::memcpy(name, found->second.c_str(), found->second.size() + 1);
                }
                escape(name);
            }
        };
        auto resolver = [&] {
            char host[NI_MAXHOST];
            for (int i = 0; i < peerLookups; ++i) {
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = order[static_cast<std::size_t>(i)];
                getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, host,
                            sizeof host, nullptr, 0, NI_NAMEREQD);
                escape(host);
            }
        };
        const auto lookups = static_cast<double>(order.size());
        double start = bench::now_ns();
        for (int round = 0; round < 200 && (round < 7 || bench::now_ns() - start < 2e9); ++round) {
            // Alternately first, so that neither side always finds the caches cold.
            if (round % 2 == 0) {
                figure.ours.push_back(timed(ours) / lookups);
                figure.floor.push_back(timed(hash) / lookups);
            } else {
                figure.floor.push_back(timed(hash) / lookups);
                figure.ours.push_back(timed(ours) / lookups);
            }
            figure.peer.push_back(timed(resolver) / peerLookups);
        }
        bench::report("vorn_addr_to_name hit, " + std::to_string(size) + " cached", figure, "ns",
                      1);
    }
    return 0;
}
