// A peer that moves, end to end: host a protects host b; a runs `vornconfig move` for b's
// public value, and what it sends there gets no answer (the status says so) until b takes
// the new address. Nothing goes in clear at any point: b's old address stays blocked (the
// status says the peer moved), the new one is protected through the tunnel, and b's entry
// keeps its description.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vornd_hosts.h"

namespace vorn::test {
namespace {

// b's new address, on the same bridge.
constexpr const char* kNewAddress = "10.77.0.52";

class MovedPeer : public VorndHosts<2> {};

TEST_F(MovedPeer, TheOldAddressStaysBlockedAndTheNewOneIsProtectedWithNothingInClear) {
    Host& a = host(0);
    Host& b = host(1);
    pair_up();
    ASSERT_FALSE(HasFatalFailure());
    const std::string oldAddress = b.address;

    Capture link(a.ns, root() + "/moved.pcap");
    ASSERT_TRUE(wait_until([&] { return link.listening(); }, "tcpdump listening"));
    const ProgramRun moved = vornconfig(a, {"move", b.key, kNewAddress});
    ASSERT_EQ(moved.status, 0) << moved.output << read_file(vornconfig_errors());
    EXPECT_NE(moved.output.find("traffic to " + oldAddress +
                                " stays blocked until you run vornconfig unblock " + oldAddress),
              std::string::npos)
        << moved.output;

    // Until b is there, what a sends to the new address gets no answer, and says so.
    EXPECT_TRUE(wait_until(
        [&] {
            pings(a, kNewAddress);
            const auto row = row_of(a, kNewAddress);
            return row && row->protectedNow && row->noAnswer;
        },
        "b's new address marked no answer", kTunnelWaitMs))
        << status_text(a);
    EXPECT_NE(status_text(a).find("no answer"), std::string::npos);

    // b moves: its old address gone from its link (which takes any secondary with it), the
    // new one there.
    ASSERT_EQ(ip(b.ns, {"addr", "del", oldAddress + "/24", "dev", "eth0"}), 0);
    ASSERT_EQ(ip(b.ns, {"addr", "add", std::string(kNewAddress) + "/24", "dev", "eth0"}), 0);

    // The old address: blocked, saying where the peer went, and routed nowhere.
    EXPECT_TRUE(wait_until(
        [&] {
            const auto row = row_of(a, oldAddress);
            return row && !row->protectedNow &&
                   row->reason == "the peer moved to " + std::string(kNewAddress) +
                                      "; stays blocked until unblocked";
        },
        "the old address blocked as moved", kTunnelWaitMs))
        << status_text(a);
    EXPECT_EQ(row_of(a, oldAddress)->description, "host b");
    EXPECT_NE(peer_routes(a).find("unreachable " + oldAddress), std::string::npos)
        << peer_routes(a);
    // The new one: guarded, then protected through the tunnel, under the same entry.
    EXPECT_NE(peer_routes(a).find("unreachable " + std::string(kNewAddress)), std::string::npos)
        << peer_routes(a);
    EXPECT_TRUE(wait_until([&] { return pings(a, kNewAddress); },
                           "a ping from a to b's new address through the tunnel", kTunnelWaitMs))
        << status_text(a) << read_file(log_file(a));
    const auto row = row_of(a, kNewAddress);
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->protectedNow);
    EXPECT_EQ(row->description, "host b");
    EXPECT_TRUE(wait_until([&] { return !row_of(a, kNewAddress)->noAnswer; },
                           "b answering at its new address"))
        << status_text(a);
    EXPECT_FALSE(pings(a, oldAddress));
    EXPECT_NE(read_file(log_file(a)).find("moved to " + std::string(kNewAddress)),
              std::string::npos)
        << read_file(log_file(a));
    EXPECT_EQ(link.icmp_seen(), 0U) << "a ping left in clear";
}

} // namespace
} // namespace vorn::test
