// What the packet service makes of the key manager's keys and peers: which key the engine
// gets, which peers it protects, and a clear line for every one it cannot, whose address
// is still kept from leaving in clear.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_log.h"
#include "engine_status.h"
#include "peer_plan.h"

namespace {

using vorn::packet::make_plan;
using vorn::packet::Plan;

kmi_engine_entry entry(kmi_kind kind, unsigned char id, const std::string& address,
                       std::string publicValue = std::string(32, 'k'), std::string note = "") {
    kmi_engine_entry made;
    made.name.nsid = 8;
    made.name.node.length = 16;
    std::memset(made.name.node.bytes, id, 16);
    made.kind = kind;
    made.address = address;
    made.publicValue = std::move(publicValue);
    made.note = std::move(note);
    return made;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(PacketPlan, TheFirstKeyIsTheHostsUnlessOneIsNamed) {
    const std::vector<kmi_engine_entry> entries = {entry(KMI_KIND_KEY, 0x11, ""),
                                                   entry(KMI_KIND_KEY, 0x22, "")};
    EXPECT_EQ(make_plan(entries, "", {}).hostKey, "8:" + std::string(32, '1'));
    // As vornconfig list shows it, dashes and all.
    EXPECT_EQ(make_plan(entries, "8:2222-2222-2222-2222-2222-2222-2222-2222", {}).hostKey,
              "8:" + std::string(32, '2'));
    const Plan none = make_plan(entries, "8:3333", {});
    EXPECT_TRUE(none.hostKey.empty());
    EXPECT_NE(joined(none.problems).find("no key 8:3333"), std::string::npos);
    EXPECT_NE(joined(make_plan({}, "", {}).problems).find("vornconfig genkey"), std::string::npos);
}

TEST(PacketPlan, EveryPeerThatCannotBeProtectedIsSaidAndItsAddressStillBlocked) {
    const struct {
        kmi_engine_entry peer;
        const char* why; // in the problem line
        bool blocked;    // its address gets the unreachable route
    } cases[] = {
        {entry(KMI_KIND_PUBLIC, 1, ""), "no address is stored", false},
        {entry(KMI_KIND_PUBLIC, 2, "192.0.2.300"), "not one a peer can have", false},
        {entry(KMI_KIND_PUBLIC, 3, "224.0.0.5"), "not one a peer can have", false},
        {entry(KMI_KIND_PUBLIC, 4, "198.51.100.1"), "this host's own", false},
        {entry(KMI_KIND_CERTIFICATE, 5, "192.0.2.5", "", "its key is RSA, not X25519"),
         "its key is RSA, not X25519", true},
        {entry(KMI_KIND_PUBLIC, 6, "192.0.2.6", "", "the stored entry failed its integrity check"),
         "integrity check", true},
    };
    for (const auto& one : cases) {
        const Plan plan = make_plan(
            {entry(KMI_KIND_KEY, 0x11, ""), one.peer, entry(KMI_KIND_PUBLIC, 9, "192.0.2.9")}, "",
            {"198.51.100.1"});
        ASSERT_EQ(plan.problems.size(), 1u) << one.why;
        EXPECT_NE(plan.problems[0].find(one.why), std::string::npos) << plan.problems[0];
        EXPECT_EQ(plan.guarded.count(one.peer.address), one.blocked ? 1u : 0u) << one.why;
        // The other peer is still protected.
        ASSERT_EQ(plan.peers.size(), 1u) << one.why;
        EXPECT_EQ(plan.peers[0].address, "192.0.2.9");
        EXPECT_EQ(plan.peers[0].publicKey.size(), 64u) << one.why;
    }
}

TEST(PacketPlan, TwoPeersWithOneAddressAreNeitherProtectedButTheAddressIsBlocked) {
    const Plan plan =
        make_plan({entry(KMI_KIND_KEY, 0x11, ""), entry(KMI_KIND_PUBLIC, 1, "192.0.2.7"),
                   entry(KMI_KIND_PUBLIC, 2, "192.0.2.7"), entry(KMI_KIND_PUBLIC, 3, "192.0.2.8")},
                  "", {});
    ASSERT_EQ(plan.peers.size(), 1u);
    EXPECT_EQ(plan.peers[0].address, "192.0.2.8");
    EXPECT_EQ(plan.guarded.count("192.0.2.7"), 1u);
    EXPECT_NE(joined(plan.problems).find("address 192.0.2.7 is named by 2 peers"),
              std::string::npos)
        << joined(plan.problems);
}

TEST(PacketPlan, TheStatusShowsEachPeerWithItsHandshakeAndBytes) {
    vorn::packet::StatusInput input;
    input.interfaceName = "vorn0";
    input.storeState = "the key manager is unlocked";
    input.engineRunning = true;
    input.hostKey = "8:11";
    input.plan = make_plan({entry(KMI_KIND_KEY, 0x11, ""), entry(KMI_KIND_PUBLIC, 1, "192.0.2.7"),
                            entry(KMI_KIND_PUBLIC, 2, "192.0.2.8", std::string(32, 'x'))},
                           "", {});
    input.tunnelled = {"192.0.2.7"};
    const std::string key7 = input.plan.peers[0].publicKey;
    input.engineState = {{key7, 1000, 92, 180}};
    const vorn::packet::PacketStatus status = vorn::packet::packet_status(input);
    EXPECT_EQ(status.interfaceName, "vorn0");
    EXPECT_TRUE(status.engineRunning);
    EXPECT_EQ(status.hostKey, "8:11");
    ASSERT_EQ(status.peers.size(), 2u);
    const vorn::packet::PeerStatus& seen = status.peers[0];
    EXPECT_EQ(seen.address, "192.0.2.7");
    EXPECT_TRUE(seen.protectedNow);
    EXPECT_EQ(seen.lastHandshake, 1000);
    EXPECT_EQ(seen.received, 92u);
    EXPECT_EQ(seen.sent, 180u);
    const vorn::packet::PeerStatus& unseen = status.peers[1];
    EXPECT_EQ(unseen.address, "192.0.2.8");
    EXPECT_FALSE(unseen.protectedNow);
    EXPECT_EQ(unseen.lastHandshake, 0);
    EXPECT_EQ(unseen.received + unseen.sent, 0u);
}

// The engine's lines reach the log behind a prefix; its start banner and empty lines do not.
TEST(PacketPlan, TheEnginesOutputIsLoggedBehindAPrefixWithoutItsBanner) {
    const struct {
        const char* line;
        const char* logged;
    } cases[] = {
        {"ERROR: (vorn0) 2026/12/13 17:00:00 Failed to bind", "engine: ERROR: (vorn0) 2026/12/13 "
                                                              "17:00:00 Failed to bind"},
        {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", ""},
        {"\xE2\x94\x82   Running wireguard-go is not required   \xE2\x94\x82", ""},
        {"\xE2\x95\x90 another frame", ""},
        {"", ""},
        {" \t\r", ""},
        {"  indented \xE2\x94\x82 detail", "engine:   indented \xE2\x94\x82 detail"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(vorn::packet::engine_log_line("engine: ", entry.line), entry.logged)
            << entry.line;
    }
}

} // namespace
