// Every address the packet service has guarded stays guarded until someone lifts it, end
// to end: host a protects host b (values pinned both ways) and holds a certificate for a
// third address from an authority it does not trust. b removed: its address leaves the
// engine but stays blocked, nothing in clear. vornd restarted with the key manager locked:
// `vornconfig status` lists every blocked address with its reason. `vornconfig unblock`
// refuses an address that is not blocked, and lifts b's: only then does traffic to b leave
// in clear.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "peer_certificates.h"
#include "vornd_hosts.h"

namespace vorn::test {
namespace {

// The address a certificate names whose issuer a does not know; no host answers there.
constexpr const char* kUntrustedAddress = "10.77.0.9";
constexpr const char* kUntrustedDescription = "gateway, issuer unknown";

class BlockedAddress : public vorn::test::VorndHostsTest {
protected:
    BlockedAddress() : VorndHostsTest(2, kMakesCertificates) {}

    // A certificate for a fresh X25519 value at kUntrustedAddress, from an authority no key
    // manager here trusts, imported on host a.
    void import_untrusted_certificate() {
        const std::string dir = root() + "/stranger";
        std::filesystem::create_directories(dir);
        bool ok = false;
        vorn::test::openssl({"genpkey", "-algorithm", "X25519", "-out", dir + "/x25519.key"}, ok);
        ASSERT_TRUE(ok);
        vorn::test::openssl(
            {"pkey", "-in", dir + "/x25519.key", "-pubout", "-out", dir + "/x25519.pub"}, ok);
        ASSERT_TRUE(ok);
        PeerAuthority authority(dir);
        ASSERT_TRUE(authority.make("Nobody's Authority"));
        ASSERT_TRUE(authority.certify(dir + "/x25519.pub", "gateway", kUntrustedAddress, "2001",
                                      dir + "/gateway.pem"));
        const ProgramRun imported =
            vornconfig(host(0), {"import", "--kind", "1", "--description", kUntrustedDescription,
                                 dir + "/gateway.pem"});
        ASSERT_EQ(imported.status, 0) << imported.output << read_file(vornconfig_errors());
    }

    // Waits until a's status has a blocked row for the address whose reason holds why.
    ::testing::AssertionResult blocked_because(const std::string& address, const std::string& why) {
        return wait_until(
            [&] {
                const auto row = row_of(host(0), address);
                return row && !row->protectedNow && row->reason.find(why) != std::string::npos;
            },
            address + " blocked because of \"" + why + "\"", kTunnelWaitMs);
    }

    // vornconfig unblock on host a's packet service.
    ProgramRun unblock(const std::string& address) {
        ::setenv("VORN_PACKET_STATUS", status_file(host(0)).c_str(), 1);
        return vornconfig(host(0), {"unblock", address});
    }

    void set_locked(bool locked) {
        ::setenv("VORN_KEYMGR_SOCKET", host(0).keymgrd->socket_path().c_str(), 1);
        vorn::test::KeymgrSession cli;
        ASSERT_EQ(locked ? cli->lock() : cli->login(0, "pw"), KMI_OK);
    }
};

TEST_F(BlockedAddress, ARemovedPeersAddressStaysBlockedThroughARestartUntilUnblocked) {
    Host& a = host(0);
    Host& b = host(1);
    pair_up();
    ASSERT_FALSE(HasFatalFailure());
    import_untrusted_certificate();
    ASSERT_FALSE(HasFatalFailure());

    // Each row with its reason (none while protected) and its entry's description.
    ASSERT_TRUE(blocked_because(kUntrustedAddress, "issuer unknown"));
    EXPECT_EQ(row_of(a, kUntrustedAddress)->description, kUntrustedDescription);
    EXPECT_EQ(row_of(a, b.address)->reason, "");
    EXPECT_EQ(row_of(a, b.address)->description, "host b");
    const std::string shown = status_text(a);
    EXPECT_NE(shown.find("blocked: issuer unknown"), std::string::npos) << shown;
    EXPECT_NE(shown.find(kUntrustedDescription), std::string::npos) << shown;

    // b removed: out of the engine, its address still blocked, and vornconfig says so.
    const ProgramRun removed = vornconfig(a, {"remove", b.key, "--yes"});
    ASSERT_EQ(removed.status, 0) << read_file(vornconfig_errors());
    EXPECT_NE((removed.output + read_file(vornconfig_errors())).find("unblock"), std::string::npos)
        << removed.output << read_file(vornconfig_errors());
    EXPECT_TRUE(blocked_because(b.address, "removed")) << status_text(a);
    EXPECT_TRUE(wait_until(
        [&] {
            return vorn::test::run_program({vorn::test::tool("wg"), "show", a.interface, "peers"})
                .output.empty();
        },
        "b gone from a's engine"));
    {
        Capture link(a.ns, root() + "/removed.pcap");
        ASSERT_TRUE(wait_until([&] { return link.listening(); }, "tcpdump listening"));
        EXPECT_FALSE(pings(a, b));
        EXPECT_EQ(link.icmp_seen(), 0U) << "a ping to a removed peer left in clear";
    }

    // Restarted while the key manager is locked, as after a boot: every address it guarded
    // is listed blocked, with a reason, and routed nowhere.
    ASSERT_TRUE(a.vornd.stop(SIGTERM, 10000).has_value());
    set_locked(true);
    ASSERT_FALSE(HasFatalFailure());
    start_vornd(a);
    EXPECT_TRUE(wait_until(
        [&] {
            const auto removedRow = row_of(a, b.address);
            const auto untrustedRow = row_of(a, kUntrustedAddress);
            return status_of(a).storeState.find("locked") != std::string::npos && removedRow &&
                   !removedRow->protectedNow && !removedRow->reason.empty() && untrustedRow &&
                   !untrustedRow->protectedNow && !untrustedRow->reason.empty();
        },
        "both addresses listed blocked, with reasons, while locked"))
        << status_text(a);
    const std::string locked = status_text(a);
    for (const std::string& address : {b.address, std::string(kUntrustedAddress)}) {
        // The row, then the line saying why.
        const std::size_t row = locked.find(address);
        ASSERT_NE(row, std::string::npos) << locked;
        const std::size_t end = locked.find('\n', locked.find('\n', row) + 1);
        const std::string shownRow = locked.substr(row, end - row);
        EXPECT_NE(shownRow.find("blocked"), std::string::npos) << locked;
        EXPECT_NE(shownRow.find("\n    blocked: "), std::string::npos) << locked;
        EXPECT_NE(peer_routes(a).find("unreachable " + address), std::string::npos)
            << peer_routes(a);
    }
    EXPECT_FALSE(pings(a, b));
    set_locked(false);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(blocked_because(b.address, "removed")) << status_text(a);
    EXPECT_TRUE(blocked_because(kUntrustedAddress, "issuer unknown")) << status_text(a);

    // An address that is not blocked is refused, in one line.
    const ProgramRun notBlocked = unblock("10.77.0.200");
    EXPECT_EQ(notBlocked.status, 2) << notBlocked.output;
    const std::string refusal = read_file(vornconfig_errors());
    EXPECT_EQ(std::count(refusal.begin(), refusal.end(), '\n'), 1) << refusal;

    // Unblocked: the guard goes, and only now does a ping to b leave in clear (b, which
    // still protects a, does not answer it in clear).
    Capture link(a.ns, root() + "/unblocked.pcap");
    ASSERT_TRUE(wait_until([&] { return link.listening(); }, "tcpdump listening"));
    const ProgramRun lifted = unblock(b.address);
    EXPECT_EQ(lifted.status, 0) << lifted.output << read_file(vornconfig_errors());
    EXPECT_NE(lifted.output.find(b.address), std::string::npos) << lifted.output;
    EXPECT_EQ(peer_routes(a).find(b.address), std::string::npos) << peer_routes(a);
    EXPECT_TRUE(wait_until(
        [&] {
            pings(a, b);
            std::string raw;
            const std::vector<int> seen = link.protocols(raw);
            return std::count(seen.begin(), seen.end(), Capture::kIcmp) > 0;
        },
        "a ping to b leaving in clear once unblocked"));
    // The certificate's address stays blocked.
    EXPECT_NE(peer_routes(a).find("unreachable " + std::string(kUntrustedAddress)),
              std::string::npos)
        << peer_routes(a);
}

} // namespace
} // namespace vorn::test
