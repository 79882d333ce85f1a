// A store of many entries made fast: entries of attributes only (a description each),
// named 1:10.0.X.Y for N = 256*X + Y from 1 on, stored by several clients at once so that
// the key manager commits them together. For tests of long listings; the key manager must
// be unlocked.
#pragma once

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tolvak32.h"

namespace vorn::test {

// The name of the Nth entry.
inline vorn_name_t many_entries_name(int n) {
    vorn_name_t name{};
    name.nsid = 1;
    name.node.length = 4;
    const std::uint8_t address[4] = {10, static_cast<std::uint8_t>(n >> 16),
                                     static_cast<std::uint8_t>(n >> 8),
                                     static_cast<std::uint8_t>(n)};
    std::memcpy(name.node.bytes, address, 4);
    return name;
}

// Stores count entries with the description "peer N"; false when the key manager refused
// one.
inline bool store_many_entries(int count) {
    constexpr int kClients = 16;
    std::atomic<int> next{1};
    std::atomic<bool> refused{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            kmi_osT_ os{{-1, 0, 0}};
            keymgr_cli client(20, os);
            for (int n = next++; n <= count && !refused; n = next++) {
                vorn_name_t name = many_entries_name(n);
                Xstring attribute("DESCRIPTION");
                Xstring value(("peer " + std::to_string(n)).c_str());
                vorn_attrib description(VORN_ATTR_TEXT, attribute, value);
                vorn_attrib* pointer = &description;
                if (client.certEdit(name, &pointer) != KMI_OK) {
                    refused = true;
                }
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    return !refused;
}

} // namespace vorn::test
