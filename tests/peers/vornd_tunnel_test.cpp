// Two hosts (network namespaces joined through a bridge), each with its own key manager
// and packet service, keys made with vornconfig genkey and public values exchanged with
// export and addkey --address, as a person does it. Then: ping and a TCP stream between
// the hosts' own addresses get through, and the link carries only the engine's UDP; the
// service follows the store (a removed peer's address stays blocked); the peer's address is
// never reached in clear while the engine is missing; a third host without the keys gets
// nothing through. Skips where it cannot be had here (not root, no TUN, no network
// namespaces, no wireguard-go). The hosts are vornd_hosts.h's.
#include <ctime>
#include <string>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "vornd_hosts.h"

namespace vorn::test {
namespace {

constexpr const char* kMarker = "vorn-marker-in-clear-7f3a";

class Tunnel : public VorndHosts<3> {};

TEST_F(Tunnel, PingAndTcpBetweenTwoHostsCrossTheLinkOnlyAsTheEnginesUdp) {
    pair_up();
    ASSERT_FALSE(HasFatalFailure());
    Capture capture(host(0).ns, root() + "/a.pcap");
    ASSERT_TRUE(wait_until([&] { return capture.listening(); }, "tcpdump listening"));

    // A TCP stream from a to b carrying the marker, read whole on b.
    ChildProcess listener;
    ChildSetup setup;
    setup.argv = {tool("ip"),
                  "netns",
                  "exec",
                  host(1).ns,
                  tool("python3"),
                  "-c",
                  "import socket,sys\n"
                  "s=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                  "s.bind(('" +
                      host(1).address +
                      "', 7007)); s.listen(1)\n"
                      "c,_=s.accept(); data=b''\n"
                      "while True:\n"
                      "  d=c.recv(65536)\n"
                      "  if not d: break\n"
                      "  data+=d\n"
                      "open(sys.argv[1],'wb').write(data)\n",
                  root() + "/received"};
    ASSERT_TRUE(listener.start(setup));
    // As the sender makes it: the marker, 200 kB, the marker.
    const std::string stream = std::string(kMarker) + std::string(200000, 'x') + kMarker;
    ASSERT_TRUE(wait_until(
        [&] {
            return in(host(0), {tool("python3"), "-c",
                                "import socket,sys\n"
                                "c=socket.create_connection(('" +
                                    host(1).address +
                                    "', 7007), timeout=5)\n"
                                    "m=sys.argv[1].encode()\n"
                                    "c.sendall(m + b'x' * 200000 + m); c.close()\n",
                                kMarker})
                       .status == 0;
        },
        "a TCP connection from a to b"));
    ASSERT_EQ(listener.wait(10000), std::optional<int>(0));
    EXPECT_EQ(read_file(root() + "/received"), stream);
    EXPECT_TRUE(pings(host(0), host(1)));

    std::string raw;
    // The stream alone is over a hundred packets each way.
    const std::vector<int> protocols = capture.finish(raw, 100);
    EXPECT_FALSE(protocols.empty()) << "the capture saw nothing: " << raw.size() << " bytes; "
                                    << read_file(root() + "/a.pcap.log");
    // IGMP (2) is the link's own membership report, sent some seconds after an address
    // comes up; it carries nothing of the hosts' traffic.
    constexpr int kIgmp = 2;
    for (int protocol : protocols) {
        if (protocol != kIgmp) {
            EXPECT_EQ(protocol, 17) << "an IPv4 packet on the link that is not UDP";
        }
    }
    EXPECT_EQ(raw.find(kMarker), std::string::npos) << "the marker crossed the link in clear";

    // The engine has shaken hands with the peer, and the status says it is protected.
    const ProgramRun handshakes =
        run_program({tool("wg"), "show", host(0).interface, "latest-handshakes"});
    EXPECT_EQ(handshakes.status, 0);
    const std::size_t tab = handshakes.output.find('\t');
    ASSERT_NE(tab, std::string::npos) << handshakes.output;
    const long long when = std::atoll(handshakes.output.c_str() + tab + 1);
    EXPECT_GT(when, static_cast<long long>(std::time(nullptr)) - 60) << handshakes.output;

    // vornconfig status shows the peer protected, with the handshake and bytes (once the
    // service has written its status again).
    ProgramRun status;
    EXPECT_TRUE(wait_until(
        [&] {
            status = run_program({VORNCONFIG, "status", "--status", status_file(host(0))});
            return status.output.find("never") == std::string::npos;
        },
        "the status showing the handshake"))
        << status.output;
    EXPECT_EQ(status.status, 0);
    EXPECT_NE(status.output.find(host(1).address + "       protected     "), std::string::npos)
        << status.output;
    // The engine speaks in vornd's log only behind its prefix, without its start banner.
    const std::string log = read_file(log_file(host(0)));
    EXPECT_EQ(log.find("\xE2\x94"), std::string::npos) << log;

    // A third host with a key of its own and b's public value gets nothing through: b does
    // not know it.
    Host& stranger = host(2);
    make_key(stranger);
    ASSERT_EQ(add_peer(stranger, host(1)).status, 0);
    start_vornd(stranger);
    EXPECT_TRUE(protects(stranger, host(1)));
    EXPECT_FALSE(pings(stranger, host(1)));
    const ProgramRun none =
        run_program({tool("wg"), "show", stranger.interface, "latest-handshakes"});
    EXPECT_NE(none.output.find("\t0\n"), std::string::npos) << none.output;
}

TEST_F(Tunnel, TheServiceFollowsTheStoreAndNeverLetsThePeersTrafficOutInClear) {
    pair_up();
    ASSERT_FALSE(HasFatalFailure());
    Host& a = host(0);
    Host& b = host(1);

    // The engine killed while its service cannot restart it: dropped, not sent in clear.
    ASSERT_EQ(::kill(a.vornd.pid(), SIGSTOP), 0);
    const pid_t engine = engine_of(a);
    ASSERT_GT(engine, 0) << read_file(log_file(host(0)));

    Capture capture(a.ns, root() + "/down.pcap");
    ASSERT_TRUE(wait_until([&] { return capture.listening(); }, "tcpdump listening"));
    ASSERT_EQ(::kill(engine, SIGKILL), 0);
    EXPECT_TRUE(wait_until(
        [&] {
            return run_program({tool("wg"), "show", a.interface}, "/dev/null").status != 0;
        },
        "the engine's interface gone"));
    EXPECT_FALSE(pings(a, b));
    std::string raw;
    for (int protocol : capture.finish(raw, 0)) {
        EXPECT_NE(protocol, 1) << "an ICMP packet left in clear";
    }
    // Restarted by its service, the tunnel is back.
    ASSERT_EQ(::kill(a.vornd.pid(), SIGCONT), 0);
    EXPECT_TRUE(
        wait_until([&] { return pings(a, b); }, "the tunnel back after a restart", kTunnelWaitMs));

    // The service killed: its engine goes with it, and the address stays blocked.
    a.vornd.kill_now();
    EXPECT_FALSE(pings(a, b));
    // Started again with the key manager locked, as after a boot: still blocked until a
    // login, then protected.
    ::setenv("VORN_KEYMGR_SOCKET", a.keymgrd->socket_path().c_str(), 1);
    {
        vorn::test::KeymgrSession cli;
        ASSERT_EQ(cli->lock(), KMI_OK);
    }
    start_vornd(a);
    EXPECT_TRUE(wait_until(
        [&] { return status_of(a).storeState.find("key manager is locked") != std::string::npos; },
        "vornd seeing the lock"));
    EXPECT_FALSE(pings(a, b));
    {
        vorn::test::KeymgrSession cli;
        ASSERT_EQ(cli->login(0, "pw"), KMI_OK);
    }
    EXPECT_TRUE(
        wait_until([&] { return pings(a, b); }, "protection after the login", kTunnelWaitMs));

    // Once unlocked it goes on through a lock.
    {
        vorn::test::KeymgrSession cli;
        ASSERT_EQ(cli->lock(), KMI_OK);
    }
    EXPECT_TRUE(pings(a, b));

    // The peer removed: the engine forgets it and its address stays blocked (unreachable,
    // no route into the engine) until someone unblocks it.
    {
        vorn::test::KeymgrSession cli;
        ASSERT_EQ(cli->login(0, "pw"), KMI_OK);
    }
    ASSERT_EQ(vornconfig(a, {"remove", b.key}).status, 0) << read_file(vornconfig_errors());
    std::string routes;
    EXPECT_TRUE(wait_until(
        [&] {
            routes = peer_routes(a);
            return run_program({tool("wg"), "show", a.interface, "peers"}).output.empty() &&
                   routes.find("unreachable " + b.address) != std::string::npos &&
                   routes.find("dev " + a.interface) == std::string::npos;
        },
        "the peer gone from the engine, its address still blocked"))
        << routes;
    EXPECT_FALSE(pings(a, b));
}

// An engine that cannot start (missing, or no TUN device to be had), and a peer whose
// address is this host's own: each a line in the status and the log, the other peers'
// addresses still blocked, nothing sent in clear.
TEST_F(Tunnel, WhatCannotBeProtectedIsSaidAndItsTrafficStaysBlocked) {
    Host& a = host(0);
    Host& b = host(1);
    make_keys(2);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(add_peer(a, b).status, 0);
    // c's public value under a's own address.
    Host& c = host(2);
    make_key(c);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(vornconfig(a, {"addkey", "--kind", "1", "--address", a.address},
                         "file \"C:\\\\KEYS\\\\c.pub\"\ntype 1018 \"mine\"\nclick 1\n")
                  .status,
              0)
        << read_file(vornconfig_errors());

    start_vornd(a, {"--engine", "/nonexistent/wireguard-go"});
    EXPECT_TRUE(wait_until(
        [&] {
            const std::string problems = problems_of(a);
            return problems.find("the engine (/nonexistent/wireguard-go) stopped at once") !=
                       std::string::npos &&
                   problems.find("is this host's own") != std::string::npos;
        },
        "the status naming both problems"))
        << problems_of(a);
    EXPECT_NE(read_file(log_file(host(0))).find("stopped at once"), std::string::npos);
    // b's address is blocked, not reached in clear.
    EXPECT_NE(run_program({tool("ip"), "-n", a.ns, "route", "show", "table", "51820"})
                  .output.find("unreachable " + b.address),
              std::string::npos);
    EXPECT_FALSE(pings(a, b));
}

// Readers believe the status: in a directory others may change, vornd writes none and says
// which directory and why.
TEST_F(Tunnel, AStatusDirectoryOthersMayChangeGetsNoStatusAndTheLogSaysWhy) {
    const std::string open = root() + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    start_vornd(host(0), {"--status", open + "/vornd.status"});
    EXPECT_TRUE(wait_until(
        [&] {
            const std::string log = read_file(log_file(host(0)));
            return log.find(open + ": ") != std::string::npos &&
                   log.find("the status is not written there") != std::string::npos;
        },
        "the log naming the status directory"))
        << read_file(log_file(host(0)));
    EXPECT_NE(::access((open + "/vornd.status").c_str(), F_OK), 0);
}

} // namespace
} // namespace vorn::test
