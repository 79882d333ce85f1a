// Sets the key manager's password, logs in and stores N entries (attributes of name space
// 1, one address each), so the main window has a long list to read and show; from entry
// FIRST on when it is given, to add entries to a store filled before. Several clients store
// at once: the key manager writes the changes that meet in one transaction.
// Usage: bench_fill_keymgr PASSWORD N [FIRST]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tolvak32.h"

namespace {

constexpr int kClients = 8;

bool store(long i) {
    vorn_name_t name{};
    name.nsid = KMI_NSID_ADDRESS;
    name.node.length = 4;
    name.node.bytes[0] = 10;
    name.node.bytes[1] = static_cast<std::uint8_t>(i >> 16);
    name.node.bytes[2] = static_cast<std::uint8_t>(i >> 8);
    name.node.bytes[3] = static_cast<std::uint8_t>(i);
    Xstring attribute("DESCRIPTION");
    const std::string text = "Peer " + std::to_string(i);
    Xstring value(text.c_str());
    vorn_attrib stored(VORN_ATTR_TEXT, attribute, value);
    vorn_attrib* list[] = {&stored, nullptr};
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    return client.certEdit(name, list) == KMI_OK;
}

// Takes the next entry to store until all are, or one was refused.
void store_from(std::atomic<long>& next, long count, std::atomic<bool>& refused) {
    for (long i = next++; i < count && !refused; i = next++) {
        if (!store(i)) {
            std::fprintf(stderr, "bench_fill_keymgr: entry %ld was refused\n", i);
            refused = true;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: bench_fill_keymgr PASSWORD N [FIRST]\n", stderr);
        return 64;
    }
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    client.passwordSet(0, argv[1], "");
    if (client.login(0, argv[1]) != KMI_OK) {
        std::fputs("bench_fill_keymgr: the login failed\n", stderr);
        return 1;
    }
    const long count = std::atol(argv[2]);
    std::atomic<long> next{argc == 4 ? std::atol(argv[3]) : 0};
    std::atomic<bool> refused{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] { store_from(next, count, refused); });
    }
    for (std::thread& thread : clients) {
        thread.join();
    }
    return refused ? 1 : 0;
}
