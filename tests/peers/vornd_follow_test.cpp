// How vornd follows its key manager, on one host in a network namespace with the real
// engine: a few hundred peers stored at once all reach the engine and the routing table;
// one removed among them leaves the engine and stays blocked while the others stay; a
// peer added later, a lock, a login and a restart of the key manager are followed; a
// change made while vornd was stopped is found when it starts; and a key manager whose
// answers are malformed is named in the log while the last good configuration stays.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "keymgr_relay.h"
#include "vornd_hosts.h"
#include "wait_until.h"

namespace {

using vorn::test::KeymgrSession;
using vorn::test::read_file;
using vorn::test::run_program;
using vorn::test::tool;
using vorn::test::wait_until;

constexpr int kPeers = 300;
constexpr std::uint8_t kEngineOp = 12;

// A peer stored as a bare X25519 public value with its address.
struct StoredPeer {
    std::string address;
    std::string value; // 32 bytes
    vorn_name_t name{};
};

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::uint32_t group = static_cast<std::uint8_t>(bytes[at]) << 16;
        group |= at + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[at + 1]) << 8 : 0;
        group |= at + 2 < bytes.size() ? static_cast<std::uint8_t>(bytes[at + 2]) : 0;
        text += digits[(group >> 18) & 63];
        text += digits[(group >> 12) & 63];
        text += at + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        text += at + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return text;
}

class Follow : public vorn::test::VorndHostsTest {
protected:
    Follow() : VorndHostsTest(1) {}

    void SetUp() override {
        VorndHostsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        make_key(host(0));
        // The test's own client speaks to the host's key manager.
        ::setenv("VORN_KEYMGR_SOCKET", host(0).keymgrd->socket_path().c_str(), 1);
        KeymgrSession cli;
        ASSERT_EQ(cli->login(0, "pw"), KMI_OK);
    }

    // n peers at 10.78.<i/250>.<i%250+1> (counted on from those stored before), in batches.
    std::vector<StoredPeer> store_peers(int n) {
        std::vector<StoredPeer> peers;
        std::vector<kmi_addition> additions;
        const auto flush = [&] {
            if (additions.empty()) {
                return;
            }
            KeymgrSession cli;
            std::vector<kmi_err> statuses;
            std::vector<kmi_added> added;
            ASSERT_EQ(cli->entryAddBatch(additions, statuses, added), KMI_OK);
            for (std::size_t i = 0; i < additions.size(); ++i) {
                ASSERT_EQ(statuses[i], KMI_OK) << added[i].message;
                peers[peers.size() - additions.size() + i].name = added[i].name;
            }
            additions.clear();
        };
        for (int i = 0; i < n; ++i, ++m_stored) {
            StoredPeer& peer = peers.emplace_back();
            peer.address = "10.78." + std::to_string(m_stored / 250) + "." +
                           std::to_string(m_stored % 250 + 1);
            for (int byte = 0; byte < 32; ++byte) {
                peer.value += static_cast<char>(m_random() & 0xff);
            }
            kmi_addition& addition = additions.emplace_back();
            addition.expected = KMI_KIND_PUBLIC;
            // An X25519 SubjectPublicKeyInfo, DER.
            const std::string der =
                std::string("\x30\x2a\x30\x05\x06\x03\x2b\x65\x6e\x03\x21\x00", 12) + peer.value;
            addition.data.assign(der.begin(), der.end());
            addition.nsid = 1;
            addition.nodeGiven = true;
            addition.node.length = 4;
            in_addr_t dotted = ::inet_addr(peer.address.c_str());
            std::memcpy(addition.node.bytes, &dotted, 4);
            addition.description = "peer " + std::to_string(m_stored);
            if (additions.size() == 64) {
                flush();
            }
        }
        flush();
        return peers;
    }

    // The engine's peers, as wg shows their public keys.
    std::set<std::string> engine_peers() {
        std::istringstream lines(
            run_program({tool("wg"), "show", host(0).interface, "peers"}, "/dev/null").output);
        std::set<std::string> keys;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) {
                keys.insert(line);
            }
        }
        return keys;
    }

    // Addresses routed into the engine, and those only unreachable.
    std::set<std::string> routed(bool intoEngine) {
        std::istringstream lines(peer_routes(host(0)));
        std::set<std::string> into;
        std::set<std::string> blocked;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string first;
            std::string second;
            words >> first >> second;
            if (first == "unreachable") {
                blocked.insert(second);
            } else if (line.find(" dev " + host(0).interface) != std::string::npos) {
                into.insert(first);
            }
        }
        if (intoEngine) {
            return into;
        }
        for (const std::string& address : into) {
            blocked.erase(address);
        }
        return blocked;
    }

    ::testing::AssertionResult all_protected(const std::vector<StoredPeer>& peers) {
        return wait_until(
            [&] {
                const std::set<std::string> keys = engine_peers();
                const std::set<std::string> routes = routed(true);
                return std::all_of(peers.begin(), peers.end(), [&](const StoredPeer& peer) {
                    return keys.count(base64(peer.value)) != 0 && routes.count(peer.address) != 0;
                });
            },
            std::to_string(peers.size()) + " peers in the engine and routed into it",
            vorn::test::kTunnelWaitMs * 2);
    }

    std::string store_state() { return status_of(host(0)).storeState; }

    std::mt19937 m_random{1234};
    int m_stored = 0;
};

TEST_F(Follow, ManyPeersRemovalsAdditionsLocksAndRestartsAreFollowed) {
    std::vector<StoredPeer> peers = store_peers(kPeers);
    ASSERT_FALSE(HasFatalFailure());
    start_vornd(host(0));
    ASSERT_TRUE(all_protected(peers)) << read_file(log_file(host(0)));
    EXPECT_EQ(engine_peers().size(), static_cast<std::size_t>(kPeers));

    // One removed among them: gone from the engine, its address blocked, the others stay.
    const StoredPeer removed = peers[kPeers / 2];
    peers.erase(peers.begin() + kPeers / 2);
    {
        KeymgrSession cli;
        ASSERT_EQ(cli->entryRemove(removed.name), KMI_OK);
    }
    ASSERT_TRUE(wait_until([&] { return engine_peers().count(base64(removed.value)) == 0; },
                           "the removed peer leaving the engine", vorn::test::kTunnelWaitMs));
    // The route into the engine goes in the same step, just after the engine's peer; the
    // unreachable route stays all along.
    EXPECT_TRUE(wait_until(
        [&] {
            return routed(false).count(removed.address) == 1 &&
                   routed(true).count(removed.address) == 0;
        },
        "the removed peer's address only unreachable", vorn::test::kTunnelWaitMs))
        << peer_routes(host(0));
    EXPECT_EQ(engine_peers().size(), peers.size());
    EXPECT_TRUE(all_protected(peers));
    ASSERT_TRUE(wait_until(
        [&] {
            const auto row = row_of(host(0), removed.address);
            return row && !row->protectedNow && row->reason.find("removed") == 0;
        },
        "the removed peer's row blocked as removed", vorn::test::kTunnelWaitMs));
    EXPECT_NE(read_file(log_file(host(0))).find("no entry names " + removed.address),
              std::string::npos);

    // One added later reaches the engine, and its step changes no other peer's route (none
    // taken away and put back): the kernel's route events meanwhile name its address alone.
    const std::string events = root() + "/route-events";
    vorn::test::ChildProcess monitor(
        {{tool("ip"), "-n", host(0).ns, "monitor", "route"}, {}, events, "/dev/null"});
    // A route of another table, added anew until the monitor tells of one: it listens.
    int probe = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            run_program({tool("ip"), "-n", host(0).ns, "route", "add", "10.255.0.1/32", "dev", "lo",
                         "table", "51821", "metric", std::to_string(++probe)});
            return read_file(events).find("10.255.0.1") != std::string::npos;
        },
        "the route monitor listening"));
    std::vector<StoredPeer> added = store_peers(1);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(all_protected(added)) << read_file(log_file(host(0)));
    monitor.kill_now();
    std::istringstream seen(read_file(events));
    std::set<std::string> touched;
    for (std::string line; std::getline(seen, line);) {
        std::istringstream words(line);
        std::string word;
        while (words >> word && (word == "Deleted" || word == "unreachable")) {
        }
        if (line.find("table 51820") != std::string::npos) {
            touched.insert(word.substr(0, word.find('/')));
        }
    }
    EXPECT_EQ(touched, std::set<std::string>{added[0].address}) << read_file(events);

    // A lock and a login are followed; protection goes on through the lock.
    {
        KeymgrSession cli;
        ASSERT_EQ(cli->lock(), KMI_OK);
    }
    EXPECT_TRUE(wait_until([&] { return store_state() == "the key manager is locked"; },
                           "vornd seeing the lock", vorn::test::kTunnelWaitMs));
    EXPECT_EQ(engine_peers().size(), peers.size() + 1);
    {
        KeymgrSession cli;
        ASSERT_EQ(cli->login(0, "pw"), KMI_OK);
    }
    EXPECT_TRUE(wait_until([&] { return store_state() == "the key manager is unlocked"; },
                           "vornd seeing the login", vorn::test::kTunnelWaitMs));

    // A restart of the key manager (which starts locked) is followed, and so is the login
    // after it.
    host(0).keymgrd->stop();
    ASSERT_TRUE(host(0).keymgrd->start());
    EXPECT_TRUE(wait_until([&] { return store_state() == "the key manager is locked"; },
                           "vornd seeing the restarted key manager", vorn::test::kTunnelWaitMs));
    {
        KeymgrSession cli;
        ASSERT_EQ(cli->login(0, "pw"), KMI_OK);
    }
    EXPECT_TRUE(wait_until([&] { return store_state() == "the key manager is unlocked"; },
                           "vornd seeing the login after the restart", vorn::test::kTunnelWaitMs));

    // Changes made while vornd was stopped are found when it starts again.
    ASSERT_TRUE(host(0).vornd.stop(SIGTERM, 10000));
    const StoredPeer alsoRemoved = peers.front();
    peers.erase(peers.begin());
    {
        KeymgrSession cli;
        ASSERT_EQ(cli->entryRemove(alsoRemoved.name), KMI_OK);
    }
    std::vector<StoredPeer> addedMeanwhile = store_peers(1);
    ASSERT_FALSE(HasFatalFailure());
    start_vornd(host(0));
    EXPECT_TRUE(all_protected(addedMeanwhile)) << read_file(log_file(host(0)));
    EXPECT_TRUE(all_protected(peers));
    EXPECT_EQ(engine_peers().count(base64(alsoRemoved.value)), 0U);
    EXPECT_EQ(routed(false).count(alsoRemoved.address), 1U);
}

// A key manager that answers malformed: vornd names it and keeps what it had; the
// addresses stay protected or blocked as they were, and nothing goes in clear.
TEST_F(Follow, AMalformedAnswerKeepsTheLastGoodConfiguration) {
    std::vector<StoredPeer> peers = store_peers(20);
    ASSERT_FALSE(HasFatalFailure());
    vorn::test::KeymgrRelay relay(root() + "/relay.sock", host(0).keymgrd->socket_path());
    ASSERT_TRUE(relay.listening());
    start_vornd(host(0), {}, relay.path());
    ASSERT_TRUE(all_protected(peers)) << read_file(log_file(host(0)));

    relay.spoil(kEngineOp, true);
    const StoredPeer removed = peers.back();
    peers.pop_back();
    {
        KeymgrSession cli;
        ASSERT_EQ(cli->entryRemove(removed.name), KMI_OK);
    }
    ASSERT_TRUE(wait_until(
        [&] {
            return read_file(log_file(host(0))).find("answer could not be read") !=
                   std::string::npos;
        },
        "the malformed answer named in vornd's log", vorn::test::kTunnelWaitMs))
        << read_file(log_file(host(0)));
    // What it had stays: every peer in the engine and routed, the removed one as well, for
    // nothing said it was gone.
    EXPECT_EQ(engine_peers().size(), peers.size() + 1);
    EXPECT_EQ(routed(true).size(), peers.size() + 1);

    // Answers that read again are followed.
    relay.spoil(kEngineOp, false);
    // The engine and the routes follow in one step, the routes a moment after the engine.
    ASSERT_TRUE(wait_until(
        [&] {
            return engine_peers().count(base64(removed.value)) == 0 &&
                   routed(false).count(removed.address) == 1 &&
                   routed(true).count(removed.address) == 0;
        },
        "the removed peer leaving the engine and only blocked, once answers read",
        vorn::test::kTunnelWaitMs))
        << read_file(log_file(host(0)));
    EXPECT_TRUE(all_protected(peers));
}

} // namespace
