// What the packet service makes of the key manager's keys and peers: which key the engine
// gets, which peers it protects, and a clear line for every one it cannot, whose address
// is still kept from leaving in clear; what it keeps guarded across removals and restarts,
// and what a person unblocked.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "answer_watch.h"
#include "engine_log.h"
#include "engine_status.h"
#include "guard_book.h"
#include "peer_plan.h"

namespace {

using vorn::packet::GuardBook;
using vorn::packet::kKeptReason;
using vorn::packet::kRemovedReason;
using vorn::packet::make_plan;
using vorn::packet::Plan;

kmi_engine_entry entry(kmi_kind kind, unsigned char id, const std::string& address,
                       std::string publicValue = std::string(32, 'k'), std::string note = "",
                       std::string description = "") {
    kmi_engine_entry made;
    made.name.nsid = 8;
    made.name.node.length = 16;
    std::memset(made.name.node.bytes, id, 16);
    made.kind = kind;
    made.address = address;
    made.publicValue = std::move(publicValue);
    made.note = std::move(note);
    made.description = std::move(description);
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
        // A blocked address's row says why in the key manager's words.
        ASSERT_EQ(plan.blocked.size(), one.blocked ? 1u : 0u) << one.why;
        if (one.blocked) {
            EXPECT_EQ(plan.blocked[0].address, one.peer.address);
            EXPECT_EQ(plan.blocked[0].reason, one.peer.note);
        }
        // The other peer is still protected.
        ASSERT_EQ(plan.peers.size(), 1u) << one.why;
        EXPECT_EQ(plan.peers[0].address, "192.0.2.9");
        EXPECT_EQ(plan.peers[0].publicKey.size(), 64u) << one.why;
    }
}

// Certificates stored for their chains (a whole CA bundle, say) name no address: they are no
// peers, and fill neither the problems nor the status.
TEST(PacketPlan, ACertificateWithoutAnAddressIsNoPeer) {
    const Plan plan =
        make_plan({entry(KMI_KIND_KEY, 0x11, ""),
                   entry(KMI_KIND_CERTIFICATE, 1, "", "", "its key is RSA, not X25519"),
                   entry(KMI_KIND_PUBLIC, 2, "192.0.2.8")},
                  "", {});
    EXPECT_TRUE(plan.problems.empty()) << joined(plan.problems);
    EXPECT_TRUE(plan.blocked.empty());
    ASSERT_EQ(plan.peers.size(), 1u);
    EXPECT_EQ(plan.peers[0].address, "192.0.2.8");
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
    ASSERT_EQ(plan.blocked.size(), 2u);
    for (const vorn::packet::BlockedEntry& blocked : plan.blocked) {
        EXPECT_EQ(blocked.address, "192.0.2.7");
        EXPECT_EQ(blocked.reason, "address named by 2 peers");
    }
    EXPECT_NE(plan.blocked[0].name, plan.blocked[1].name);
}

// The plan of a key manager that names these peers (id, address), each protectable.
Plan plan_of(const std::vector<std::pair<unsigned char, std::string>>& peers) {
    std::vector<kmi_engine_entry> entries = {entry(KMI_KIND_KEY, 0x11, "")};
    for (const auto& [id, address] : peers) {
        entries.push_back(entry(KMI_KIND_PUBLIC, id, address, std::string(32, 'k'), "",
                                "peer " + std::to_string(id)));
    }
    return make_plan(entries, "", {});
}

TEST(PacketGuards, ARemovedPeersAddressStaysGuardedWithItsReason) {
    GuardBook book;
    const GuardBook::Changes first = book.follow(plan_of({{1, "192.0.2.7"}, {2, "192.0.2.8"}}));
    EXPECT_EQ(first.guarded, (std::vector<std::string>{"192.0.2.7", "192.0.2.8"}));
    const GuardBook::Changes second = book.follow(plan_of({{2, "192.0.2.8"}}));
    EXPECT_EQ(second.removed, std::vector<std::string>{"192.0.2.7"});
    ASSERT_EQ(book.guarded().count("192.0.2.7"), 1u);
    EXPECT_EQ(book.guarded().at("192.0.2.7").reason, kRemovedReason);
    EXPECT_EQ(book.guarded().at("192.0.2.7").description, "peer 1");
    // Said once: it stays removed without being removed again.
    EXPECT_TRUE(book.follow(plan_of({{2, "192.0.2.8"}})).removed.empty());
    // Added back (a replace done as remove then add): guarded all along.
    const GuardBook::Changes back = book.follow(plan_of({{3, "192.0.2.7"}, {2, "192.0.2.8"}}));
    EXPECT_TRUE(back.guarded.empty());
    EXPECT_TRUE(book.guarded().at("192.0.2.7").reason.empty());
}

// A peer given another address (vornconfig move): the new address is guarded at once, the
// old one stays guarded, saying where the peer went, until it is unblocked.
TEST(PacketGuards, AMovedPeersOldAddressStaysGuardedSayingWhereItWent) {
    GuardBook book;
    book.follow(plan_of({{1, "192.0.2.2"}, {2, "192.0.2.8"}}));
    const GuardBook::Changes moved = book.follow(plan_of({{1, "192.0.2.3"}, {2, "192.0.2.8"}}));
    EXPECT_EQ(moved.guarded, std::vector<std::string>{"192.0.2.3"});
    EXPECT_TRUE(moved.removed.empty());
    EXPECT_EQ(moved.moved,
              (std::vector<std::pair<std::string, std::string>>{{"192.0.2.2", "192.0.2.3"}}));
    ASSERT_EQ(book.guarded().count("192.0.2.2"), 1u);
    ASSERT_EQ(book.guarded().count("192.0.2.3"), 1u);
    const vorn::packet::GuardedAddress& old = book.guarded().at("192.0.2.2");
    EXPECT_EQ(old.reason, "the peer moved to 192.0.2.3; stays blocked until unblocked");
    EXPECT_EQ(old.description, "peer 1");
    EXPECT_TRUE(old.names.empty());
    // Said once, and kept across a restart with its reason.
    const GuardBook::Changes again = book.follow(plan_of({{1, "192.0.2.3"}, {2, "192.0.2.8"}}));
    EXPECT_TRUE(again.moved.empty() && again.removed.empty() && again.guarded.empty());
    const GuardBook restarted = GuardBook::from_text(book.text());
    EXPECT_EQ(restarted.guarded().at("192.0.2.2").reason, old.reason);
    EXPECT_EQ(restarted.guarded().at("192.0.2.3").reason, kKeptReason);

    // Its row in the status: blocked, with why and the description it had.
    vorn::packet::StatusInput input;
    input.plan = plan_of({{1, "192.0.2.3"}, {2, "192.0.2.8"}});
    input.book = book;
    input.tunnelled = {"192.0.2.3", "192.0.2.8"};
    const vorn::packet::PacketStatus status = vorn::packet::packet_status(input);
    const auto row = std::find_if(status.peers.begin(), status.peers.end(),
                                  [](const auto& peer) { return peer.address == "192.0.2.2"; });
    ASSERT_NE(row, status.peers.end());
    EXPECT_FALSE(row->protectedNow);
    EXPECT_EQ(row->reason, old.reason);
    EXPECT_EQ(row->description, "peer 1");

    // Moved on again: the address it left last says so; the first one keeps its word.
    const GuardBook::Changes onward = book.follow(plan_of({{1, "192.0.2.4"}, {2, "192.0.2.8"}}));
    EXPECT_EQ(onward.moved,
              (std::vector<std::pair<std::string, std::string>>{{"192.0.2.3", "192.0.2.4"}}));
    EXPECT_EQ(book.guarded().at("192.0.2.2").reason, old.reason);
    // Unblocked, the old address goes; removed, the last one is said removed.
    EXPECT_TRUE(book.release("192.0.2.2"));
    EXPECT_EQ(book.follow(plan_of({{2, "192.0.2.8"}})).removed,
              std::vector<std::string>{"192.0.2.4"});
}

TEST(PacketGuards, AnUnblockedAddressStaysInClearUntilANewEntryNamesIt) {
    GuardBook book;
    book.follow(plan_of({{1, "192.0.2.7"}}));
    EXPECT_FALSE(book.release("192.0.2.9")); // never guarded
    ASSERT_TRUE(book.release("192.0.2.7"));
    EXPECT_EQ(book.guarded().count("192.0.2.7"), 0u);
    EXPECT_EQ(book.released().count("192.0.2.7"), 1u);
    // The entry it was unblocked with still names it: still in clear.
    EXPECT_TRUE(book.follow(plan_of({{1, "192.0.2.7"}})).releaseEnded.empty());
    EXPECT_EQ(book.guarded().count("192.0.2.7"), 0u);
    // Another entry names it: guarded again.
    const GuardBook::Changes named = book.follow(plan_of({{1, "192.0.2.7"}, {2, "192.0.2.7"}}));
    EXPECT_EQ(named.releaseEnded, std::vector<std::string>{"192.0.2.7"});
    EXPECT_EQ(book.guarded().count("192.0.2.7"), 1u);
    EXPECT_EQ(book.released().count("192.0.2.7"), 0u);

    // Removed, unblocked, then added back under the same name: that entry is a new one.
    GuardBook again;
    again.follow(plan_of({{1, "192.0.2.7"}}));
    again.follow(plan_of({}));
    ASSERT_TRUE(again.release("192.0.2.7"));
    again.follow(plan_of({}));
    EXPECT_EQ(again.follow(plan_of({{1, "192.0.2.7"}})).releaseEnded,
              std::vector<std::string>{"192.0.2.7"});
    // Protected again ends a release too.
    ASSERT_TRUE(again.release("192.0.2.7"));
    EXPECT_TRUE(again.end_release("192.0.2.7"));
    EXPECT_EQ(again.guarded().count("192.0.2.7"), 1u);
    EXPECT_FALSE(again.end_release("192.0.2.7"));
}

TEST(PacketGuards, TheStateFileKeepsReasonsAndReadsTheOldForm) {
    // The old form: bare addresses, all of them waiting for a login; lines that are no
    // address are skipped.
    const GuardBook old = GuardBook::from_text("192.0.2.1\n\nnot an address\n192.0.2.01\n"
                                               "192.0.2.2\n");
    ASSERT_EQ(old.guarded().size(), 2u);
    EXPECT_EQ(old.guarded().at("192.0.2.1").reason, kKeptReason);
    EXPECT_EQ(old.guarded().at("192.0.2.2").reason, kKeptReason);
    EXPECT_TRUE(old.released().empty());

    GuardBook book;
    std::vector<kmi_engine_entry> entries = {
        entry(KMI_KIND_KEY, 0x11, ""),
        entry(KMI_KIND_PUBLIC, 1, "192.0.2.7", std::string(32, 'k'), "", "tab\there 100%"),
        entry(KMI_KIND_PUBLIC, 2, "192.0.2.8"), entry(KMI_KIND_PUBLIC, 3, "192.0.2.9"),
        entry(KMI_KIND_CERTIFICATE, 4, "192.0.2.10", "", "certificate revoked", "revoked one")};
    book.follow(make_plan(entries, "", {}));
    entries.erase(entries.begin() + 2); // 192.0.2.8 removed
    book.follow(make_plan(entries, "", {}));
    ASSERT_TRUE(book.release("192.0.2.9"));
    const std::string text = book.text();
    EXPECT_EQ(text.find("tab\there"), std::string::npos) << text;

    const GuardBook read = GuardBook::from_text(text);
    // What an entry named waits for a login; what was removed stays removed.
    EXPECT_EQ(read.guarded().at("192.0.2.7").reason, kKeptReason);
    EXPECT_EQ(read.guarded().at("192.0.2.7").description, "tab\there 100%");
    EXPECT_EQ(read.guarded().at("192.0.2.8").reason, kRemovedReason);
    EXPECT_EQ(read.guarded().at("192.0.2.10").reason, kKeptReason);
    EXPECT_EQ(read.guarded().at("192.0.2.10").description, "revoked one");
    EXPECT_EQ(read.guarded().count("192.0.2.9"), 0u);
    ASSERT_EQ(read.released().count("192.0.2.9"), 1u);
    EXPECT_EQ(read.released().at("192.0.2.9").size(), 1u);

    // Unblocked while the key manager is still locked: the entry that named it then names
    // it again after the login, and that is no new entry.
    GuardBook restarted = GuardBook::from_text(text);
    ASSERT_TRUE(restarted.release("192.0.2.10"));
    EXPECT_TRUE(restarted.follow(make_plan(entries, "", {})).releaseEnded.empty());
    EXPECT_EQ(restarted.guarded().count("192.0.2.10"), 0u);
}

// The status names every blocked address with why, and the entry's description.
TEST(PacketGuards, EveryGuardedAddressIsAStatusRowWithItsReason) {
    vorn::packet::StatusInput input;
    input.waitingReason = "the engine is not running";
    input.unblockDirectory = "/var/lib/vorn/vornd/unblock-requests";
    // At the start, the key manager locked: what the last run kept.
    input.book = GuardBook::from_text("192.0.2.1\n");
    vorn::packet::PacketStatus kept = vorn::packet::packet_status(input);
    EXPECT_EQ(kept.unblockDirectory, input.unblockDirectory);
    ASSERT_EQ(kept.peers.size(), 1u);
    EXPECT_EQ(kept.peers[0].address, "192.0.2.1");
    EXPECT_TRUE(kept.peers[0].name.empty());
    EXPECT_FALSE(kept.peers[0].protectedNow);
    EXPECT_EQ(kept.peers[0].reason, kKeptReason);

    // Unlocked: one peer protected, one waiting, one untrusted, one removed, one unblocked.
    const std::vector<kmi_engine_entry> entries = {
        entry(KMI_KIND_KEY, 0x11, ""),
        entry(KMI_KIND_PUBLIC, 2, "192.0.2.2", std::string(32, 'a'), "", "two"),
        entry(KMI_KIND_PUBLIC, 3, "192.0.2.3", std::string(32, 'b'), "", "three"),
        entry(KMI_KIND_CERTIFICATE, 4, "192.0.2.4", "", "issuer unknown", "four"),
        entry(KMI_KIND_PUBLIC, 5, "192.0.2.5", std::string(32, 'c'), "", "five")};
    input.plan = make_plan(entries, "", {});
    input.book.follow(input.plan);
    ASSERT_TRUE(input.book.release("192.0.2.4"));
    input.plan = make_plan({entries[0], entries[1], entries[2], entries[3]}, "", {});
    input.book.follow(input.plan);
    input.tunnelled = {"192.0.2.2"};
    const vorn::packet::PacketStatus status = vorn::packet::packet_status(input);
    std::map<std::string, vorn::packet::PeerStatus> rows;
    for (const vorn::packet::PeerStatus& peer : status.peers) {
        EXPECT_TRUE(rows.emplace(peer.address, peer).second) << peer.address;
    }
    ASSERT_EQ(rows.size(), 4u) << "the unblocked address has no row";
    EXPECT_TRUE(rows["192.0.2.2"].protectedNow);
    EXPECT_TRUE(rows["192.0.2.2"].reason.empty());
    EXPECT_EQ(rows["192.0.2.2"].description, "two");
    EXPECT_FALSE(rows["192.0.2.3"].protectedNow);
    EXPECT_EQ(rows["192.0.2.3"].reason, "the engine is not running");
    EXPECT_EQ(rows["192.0.2.3"].description, "three");
    EXPECT_EQ(rows["192.0.2.5"].reason, kRemovedReason);
    EXPECT_TRUE(rows["192.0.2.5"].name.empty());
    EXPECT_EQ(rows["192.0.2.5"].description, "five");
    // The first run's kept address no entry names: removed once the key manager said so.
    EXPECT_EQ(rows["192.0.2.1"].reason, kRemovedReason);
    EXPECT_EQ(rows.count("192.0.2.4"), 0u);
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

// A protected peer sent traffic without a handshake for over 180 s does not answer; one
// idle, one answering and a first handshake under way are no alarm.
TEST(PacketPlan, APeerSentTrafficWithoutAHandshakeFor180SecondsDoesNotAnswer) {
    const long long t = 1'000'000;
    struct Poll {
        long long at;
        long long handshake;
        unsigned long long sent;
        bool unanswered;
    };
    const struct {
        const char* what;
        std::vector<Poll> polls;
    } cases[] = {
        {"moved away: handshake 1397 s old, initiations every 5 s",
         {{t, t - 1397, 1000, false},
          {t + 2, t - 1395, 1000, false},
          {t + 4, t - 1393, 1148, false},
          {t + 10, t - 1387, 1296, true},
          {t + 12, t - 1385, 1296, true},
          {t + 15, t - 1382, 1444, true}}},
        {"idle: an old handshake and nothing sent",
         {{t, t - 1397, 1000, false},
          {t + 10, t - 1387, 1000, false},
          {t + 20, t - 1377, 1000, false}}},
        {"answering: sending with a fresh handshake",
         {{t, t - 10, 1000, false}, {t + 6, t - 4, 2000, false}, {t + 12, t - 10, 3000, false}}},
        {"the first handshake answered within its 5 s",
         {{t, 0, 0, false}, {t + 2, 0, 148, false}, {t + 4, t + 3, 300, false}}},
        {"never answered at all",
         {{t, 0, 0, false}, {t + 2, 0, 148, false}, {t + 8, 0, 296, true}}},
        {"sending stopped: quiet for longer than the watch waits",
         {{t, t - 1397, 1000, false},
          {t + 2, t - 1395, 1148, false},
          {t + 8, t - 1389, 1296, true},
          {t + 30, t - 1367, 1296, false}}},
        {"an engine restarted counts afresh",
         {{t, t - 1397, 1000, false},
          {t + 2, t - 1395, 1148, false},
          {t + 8, t - 1389, 1296, true},
          {t + 10, t - 1387, 148, false}}},
    };
    const std::string key(64, 'a');
    for (const auto& [what, polls] : cases) {
        vorn::packet::AnswerWatch watch(9);
        for (const Poll& poll : polls) {
            const std::set<std::string> unanswered =
                watch.see({{key, poll.handshake, 0, poll.sent}}, poll.at);
            EXPECT_EQ(unanswered.count(key) != 0, poll.unanswered)
                << what << " at +" << poll.at - t;
        }
    }

    // Marked in the status only while the peer is protected.
    vorn::packet::StatusInput input;
    input.engineRunning = true;
    input.plan = make_plan({entry(KMI_KIND_KEY, 0x11, ""), entry(KMI_KIND_PUBLIC, 1, "192.0.2.7"),
                            entry(KMI_KIND_PUBLIC, 2, "192.0.2.8", std::string(32, 'x'))},
                           "", {});
    input.tunnelled = {"192.0.2.7"};
    input.unanswered = {input.plan.peers[0].publicKey, input.plan.peers[1].publicKey};
    const vorn::packet::PacketStatus status = vorn::packet::packet_status(input);
    ASSERT_EQ(status.peers.size(), 2u);
    EXPECT_TRUE(status.peers[0].noAnswer);
    EXPECT_FALSE(status.peers[1].noAnswer) << "a blocked address sends nothing";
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
