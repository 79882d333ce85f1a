// Protection follows the key manager's trust in a peer's certificate, end to end: host a
// holds host b's X25519 public value as a certificate from a small authority of the test's
// own (made with openssl from the value vornconfig exported, imported with vornconfig
// import), host b holds a's value pinned. The certificate walks through its life: its
// authority not an anchor (blocked, nothing in clear), the authority placed in a's trust
// directory (protected within seconds), a revocation list naming it placed there (blocked
// again), a certificate valid only for seconds in its place (protected, then blocked once
// it expires). At every step the status row says why, with the entry's description.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "peer_certificates.h"
#include "vornd_hosts.h"

namespace vorn::test {
namespace {

constexpr const char* kDescription = "host b, certified by the test authority";

class TrustedPeer : public vorn::test::VorndHostsTest {
protected:
    TrustedPeer() : VorndHostsTest(2, kMakesCertificates) {}

    void hosts_ready() override {
        if (std::string why = PeerAuthority::missing_short_lived(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }

    // Imports the certificate in file on host a, as an administrator does.
    void import_certificate(const std::string& file, bool replace) {
        std::vector<std::string> arguments = {"import", "--kind", "1", "--description",
                                              kDescription};
        if (replace) {
            arguments.emplace_back("--replace");
        }
        arguments.push_back(file);
        const ProgramRun imported = vornconfig(host(0), arguments);
        ASSERT_EQ(imported.status, 0) << imported.output << read_file(vornconfig_errors());
    }

    // A trust directory's file is replaced whole, as a package or an administrator's
    // `install` does: keymgrd never reads half of it.
    void place_in_trust_dir(const std::string& file, const std::string& name) {
        const std::string target = trust_dir(host(0)) + "/" + name;
        vorn::test::write_file(target + ".new", read_file(file));
        std::filesystem::rename(target + ".new", target);
    }

    // Waits until a's row for b's address is blocked for a reason holding why.
    ::testing::AssertionResult blocked_because(const std::string& why) {
        return wait_until(
            [&] {
                const auto row = row_of(host(0), host(1).address);
                return row && !row->protectedNow && row->reason.find(why) != std::string::npos;
            },
            "b's address blocked because of \"" + why + "\"", kTunnelWaitMs);
    }

    // Pings b from a while a capture runs on a's link: no answer and no ICMP in clear.
    void expect_nothing_through(const std::string& capture) {
        Capture link(host(0).ns, root() + "/" + capture + ".pcap");
        ASSERT_TRUE(wait_until([&] { return link.listening(); }, "tcpdump listening"));
        EXPECT_FALSE(pings(host(0), host(1)));
        EXPECT_EQ(link.icmp_seen(), 0U) << "a ping left a's link in clear (" << capture << ")";
        EXPECT_NE(peer_routes(host(0)).find("unreachable " + host(1).address), std::string::npos)
            << peer_routes(host(0));
    }

    std::string row_text() {
        const auto row = row_of(host(0), host(1).address);
        return row ? "reason \"" + row->reason + "\", description \"" + row->description + "\""
                   : "no row for " + host(1).address;
    }
};

TEST_F(TrustedPeer, APeerIsProtectedOnlyWhileItsCertificateIsTrusted) {
    Host& a = host(0);
    Host& b = host(1);
    make_keys(2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(add_peer(b, a).status, 0) << read_file(vornconfig_errors());

    std::filesystem::create_directories(root() + "/authority");
    PeerAuthority authority(root() + "/authority");
    ASSERT_TRUE(authority.make("Vorn Test Peers"));
    const std::string certificate = root() + "/b-certificate.pem";
    ASSERT_TRUE(authority.certify(public_value_file(b), "host b", b.address, "1001", certificate));
    import_certificate(certificate, false);
    ASSERT_FALSE(HasFatalFailure());
    start_vornd(a);
    start_vornd(b);

    // Its authority is no anchor: blocked, and the status says why, with the description.
    ASSERT_TRUE(blocked_because("issuer unknown")) << row_text() << read_file(log_file(a));
    EXPECT_EQ(row_of(a, b.address)->description, kDescription);
    const std::string shown = status_text(a);
    EXPECT_NE(shown.find("blocked: issuer unknown"), std::string::npos) << shown;
    EXPECT_NE(shown.find(kDescription), std::string::npos) << shown;
    expect_nothing_through("not-anchored");
    ASSERT_FALSE(HasFatalFailure());

    // The authority made an anchor: protected within seconds, the tunnel up.
    place_in_trust_dir(authority.certificate(), "vorn-test-peers.pem");
    EXPECT_TRUE(protects(a, b)) << row_text() << read_file(log_file(a));
    EXPECT_TRUE(wait_until([&] { return pings(a, b); }, "a ping through the tunnel once trusted",
                           kTunnelWaitMs));
    EXPECT_EQ(row_of(a, b.address)->reason, "") << row_text();

    // Its authority revokes it: blocked again.
    const std::string revocations = root() + "/revoked.pem";
    ASSERT_TRUE(authority.revoke(certificate, revocations));
    place_in_trust_dir(revocations, "vorn-test-peers-revoked.pem");
    EXPECT_TRUE(blocked_because("revoked")) << row_text() << read_file(log_file(a));
    expect_nothing_through("revoked");
    ASSERT_FALSE(HasFatalFailure());

    // A new certificate for the same value, valid for seconds only: protected until it
    // expires, then blocked without anyone touching the store.
    const std::string shortLived = root() + "/b-short-lived.pem";
    ASSERT_TRUE(authority.certify_for_seconds(public_value_file(b), "host b", b.address, "1002", 20,
                                              shortLived))
        << read_file(shortLived + ".log");
    import_certificate(shortLived, true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(protects(a, b)) << row_text() << read_file(log_file(a));
    EXPECT_TRUE(wait_until([&] { return pings(a, b); }, "a ping through the tunnel while valid",
                           kTunnelWaitMs));
    EXPECT_TRUE(wait_until(
        [&] {
            const auto row = row_of(a, b.address);
            return row && !row->protectedNow && row->reason.find("expired") != std::string::npos;
        },
        "b's address blocked once its certificate expired", 20000 + kTunnelWaitMs))
        << row_text();
    expect_nothing_through("expired");
}

} // namespace
} // namespace vorn::test
