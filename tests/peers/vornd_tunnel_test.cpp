// Two hosts (network namespaces joined through a bridge), each with its own key manager
// and packet service, keys made with vornconfig genkey and public values exchanged with
// export and addkey --address, as a person does it. Then: ping and a TCP stream between
// the hosts' own addresses get through, and the link carries only the engine's UDP; the
// service follows the store; the peer's address is never reached in clear while the engine
// is missing; a third host without the keys gets nothing through. Skips where it cannot be
// had here (not root, no TUN, no network namespaces, no wireguard-go).
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "dialog_script.h"
#include "keymgrd_fixture.h"
#include "program.h"
#include "scratch_root.h"
#include "vorn/packet_status.h"
#include "wait_until.h"

namespace {

using vorn::test::ChildProcess;
using vorn::test::ChildSetup;
using vorn::test::Keymgrd;
using vorn::test::ProgramRun;
using vorn::test::run_program;
using vorn::test::wait_until;

constexpr int kTunnelWaitMs = 15000;
constexpr const char* kMarker = "vorn-marker-in-clear-7f3a";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program's full path from PATH (the test's programs are started without a shell);
// empty when it is not installed.
std::string tool(const std::string& program) {
    static std::map<std::string, std::string> found;
    auto known = found.find(program);
    if (known != found.end()) {
        return known->second;
    }
    std::string path = run_program({"/bin/sh", "-c", "command -v " + program}).output;
    while (!path.empty() && path.back() == '\n') {
        path.pop_back();
    }
    return found[program] = path;
}

std::string value_of(const std::string& output, const std::string& key) {
    const std::size_t at = output.find(key + "=");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + key.size() + 1;
    return output.substr(start, output.find('\n', start) - start);
}

// Why the tunnel cannot be tried here; empty when it can.
std::string missing_here() {
    if (::geteuid() != 0) {
        return "not root: network namespaces and TUN devices need CAP_NET_ADMIN";
    }
    if (::access("/dev/net/tun", R_OK | W_OK) != 0) {
        return "no /dev/net/tun here";
    }
    for (const char* program : {"ip", "wireguard-go", "wg", "tcpdump", "ping", "python3"}) {
        if (tool(program).empty()) {
            return std::string(program) + " is not installed (tools/install-deps.sh installs it)";
        }
    }
    return {};
}

// One host: a network namespace on the bridge, its key manager and packet service.
struct Host {
    std::string name;      // "a"
    std::string ns;        // the network namespace
    std::string address;   // on the bridge
    std::string interface; // the engine's
    std::unique_ptr<Keymgrd> keymgrd;
    ChildProcess vornd;
    std::string key; // its key's name, as vornconfig prints it
};

class Tunnel : public vorn::test::ScratchRootTest {
protected:
    void SetUp() override {
        ScratchRootTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        if (std::string why = missing_here(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        // Unique on this machine: the engines' control sockets are shared by every namespace.
        static int tests = 0;
        m_tag = std::to_string(::getpid() % 100000) + std::to_string(tests++);
        m_lan = "vorn-t" + m_tag + "-lan";
        if (run_program({tool("ip"), "netns", "add", m_lan}).status != 0) {
            GTEST_SKIP() << "network namespaces cannot be made here (ip netns add failed)";
        }
        m_namespaces.push_back(m_lan);
        ASSERT_EQ(ip(m_lan, {"link", "add", "br0", "type", "bridge"}), 0);
        ASSERT_EQ(ip(m_lan, {"link", "set", "br0", "up"}), 0);
        for (const char* name : {"a", "b", "c"}) {
            add_host(name);
            ASSERT_FALSE(HasFatalFailure());
        }
        std::filesystem::create_directories(root() + "/drive_c/KEYS");
    }

    void TearDown() override {
        for (auto& host : m_hosts) {
            host->vornd.stop(SIGTERM, 5000);
            host->keymgrd.reset();
        }
        for (const std::string& ns : m_namespaces) {
            run_program({tool("ip"), "netns", "del", ns});
        }
        ScratchRootTest::TearDown();
    }

    int ip(const std::string& ns, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {tool("ip"), "-n", ns});
        return run_program(arguments, "/dev/null").status;
    }

    ProgramRun in(const Host& host, std::vector<std::string> command) {
        command.insert(command.begin(), {tool("ip"), "netns", "exec", host.ns});
        return run_program(command, root() + "/command.err");
    }

    void add_host(const std::string& name) {
        Host& host = *m_hosts.emplace_back(std::make_unique<Host>());
        host.name = name;
        host.ns = "vorn-t" + m_tag + "-" + name;
        host.address = "10.77.0." + std::to_string(m_hosts.size());
        host.interface = "vt" + m_tag + name;
        ASSERT_EQ(run_program({tool("ip"), "netns", "add", host.ns}).status, 0);
        m_namespaces.push_back(host.ns);
        const std::string veth = "v" + m_tag + name;
        ASSERT_EQ(ip(host.ns,
                     {"link", "add", "eth0", "type", "veth", "peer", "name", veth, "netns", m_lan}),
                  0);
        ASSERT_EQ(ip(m_lan, {"link", "set", veth, "master", "br0", "up"}), 0);
        ASSERT_EQ(ip(host.ns, {"addr", "add", host.address + "/24", "dev", "eth0"}), 0);
        ASSERT_EQ(ip(host.ns, {"link", "set", "eth0", "up"}), 0);
        ASSERT_EQ(ip(host.ns, {"link", "set", "lo", "up"}), 0);
        host.keymgrd =
            std::make_unique<Keymgrd>(root() + "/" + name + ".sock", root() + "/" + name);
        ASSERT_TRUE(host.keymgrd->start());
    }

    Host& host(std::size_t index) { return *m_hosts[index]; }

    // vornconfig against this host's key manager, its dialogs run from a script.
    ProgramRun vornconfig(const Host& host, const std::vector<std::string>& arguments,
                          const std::string& script = "") {
        ::setenv("VORN_KEYMGR_SOCKET", host.keymgrd->socket_path().c_str(), 1);
        vorn::test::DialogScript(root()).set(script);
        std::vector<std::string> argv{VORNCONFIG};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_program(argv, root() + "/vornconfig.err");
    }

    // A password, a key made from the mouse; its public value in KEYS/<name>.pub.
    void make_key(Host& host) {
        ProgramRun set =
            vornconfig(host, {"passwd"}, "type 1012 \"pw\"\ntype 1013 \"pw\"\nkey Enter\n");
        ASSERT_EQ(set.status, 0) << read_file(root() + "/vornconfig.err");
        ProgramRun made = vornconfig(
            host, {"genkey"}, "type 1028 \"host " + host.name + "\"\nmouse-random 257\nclick 1\n");
        ASSERT_EQ(made.status, 0) << read_file(root() + "/vornconfig.err");
        host.key = value_of(made.output, "name");
        ASSERT_EQ(vornconfig(host, {"export", host.key, "--out",
                                    root() + "/drive_c/KEYS/" + host.name + ".pub"})
                      .status,
                  0);
    }

    // The other host's public value stored here under its address.
    ProgramRun add_peer(const Host& here, const Host& there) {
        return vornconfig(here, {"addkey", "--kind", "1", "--address", there.address},
                          "file \"C:\\\\KEYS\\\\" + there.name + ".pub\"\ntype 1018 \"host " +
                              there.name + "\"\nclick 1\n");
    }

    // extra: more options for vornd.
    void start_vornd(Host& host, const std::vector<std::string>& extra = {}) {
        ChildSetup setup;
        setup.argv = {tool("ip"),
                      "netns",
                      "exec",
                      host.ns,
                      VORND,
                      "--interface",
                      host.interface,
                      "--poll",
                      "1",
                      "--state",
                      root() + "/" + host.name + "-vornd",
                      "--status",
                      status_file(host)};
        setup.argv.insert(setup.argv.end(), extra.begin(), extra.end());
        setup.environment["VORN_KEYMGR_SOCKET"] = host.keymgrd->socket_path();
        setup.errors = root() + "/" + host.name + "-vornd.log";
        ASSERT_TRUE(host.vornd.start(setup));
    }

    std::string status_file(const Host& host) const {
        return root() + "/" + host.name + "-vornd.status";
    }

    vorn::packet::PacketStatus status_of(const Host& host) const {
        return vorn::packet::read_packet_status(status_file(host));
    }

    // The engine's problem and every other, one a line.
    std::string problems_of(const Host& host) const {
        const vorn::packet::PacketStatus status = status_of(host);
        std::string lines = status.engineProblem + "\n";
        for (const std::string& problem : status.problems) {
            lines += problem + "\n";
        }
        return lines;
    }

    bool pings(const Host& from, const Host& to) {
        return in(from, {tool("ping"), "-c", "1", "-W", "1", to.address}).status == 0;
    }

    // Hosts a and b with keys, each other's public values and their packet services.
    void pair_up() {
        make_key(host(0));
        ASSERT_FALSE(HasFatalFailure());
        make_key(host(1));
        ASSERT_FALSE(HasFatalFailure());
        ProgramRun added = add_peer(host(0), host(1));
        ASSERT_EQ(added.status, 0) << read_file(root() + "/vornconfig.err");
        ASSERT_EQ(add_peer(host(1), host(0)).status, 0);
        start_vornd(host(0));
        start_vornd(host(1));
        ASSERT_TRUE(protects(host(0), host(1)) && protects(host(1), host(0)))
            << read_file(root() + "/a-vornd.log") << read_file(root() + "/b-vornd.log");
        ASSERT_TRUE(wait_until([&] { return pings(host(0), host(1)); },
                               "a ping from a to b through the tunnel", kTunnelWaitMs));
    }

    // Waits until the host's status shows the peer protected (its route into the engine).
    ::testing::AssertionResult protects(const Host& here, const Host& peer) {
        return wait_until(
            [&] {
                for (const vorn::packet::PeerStatus& seen : status_of(here).peers) {
                    if (seen.address == peer.address && seen.protectedNow) {
                        return true;
                    }
                }
                return false;
            },
            "host " + here.name + " protecting " + peer.address, kTunnelWaitMs);
    }

    // The engine the host's packet service started, by its process id: wireguard-go on the
    // host's interface, a child of that service.
    pid_t engine_of(Host& host) {
        for (const auto& process : std::filesystem::directory_iterator("/proc")) {
            const std::string pid = process.path().filename();
            if (pid.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::string command = read_file(process.path().string() + "/cmdline");
            std::replace(command.begin(), command.end(), '\0', ' ');
            const std::string stat = read_file(process.path().string() + "/stat");
            if (stat.rfind(')') == std::string::npos || stat.rfind(')') + 2 >= stat.size()) {
                continue; // gone meanwhile
            }
            std::istringstream fields(stat.substr(stat.rfind(')') + 2));
            std::string state;
            pid_t parent = 0;
            fields >> state >> parent;
            if (parent == host.vornd.pid() &&
                command.find(" -f " + host.interface) != std::string::npos) {
                return static_cast<pid_t>(std::stol(pid));
            }
        }
        return -1;
    }

    std::string m_tag;
    std::string m_lan;
    std::vector<std::string> m_namespaces;
    std::vector<std::unique_ptr<Host>> m_hosts;
};

// A capture on a host's link, as tcpdump writes it.
class Capture {
public:
    Capture(const std::string& ns, const std::string& file) : m_file(file) {
        ChildSetup setup;
        // Every packet written as it comes (and as root, into the test's own directory).
        setup.argv = {tool("ip"), "netns", "exec", ns,  tool("tcpdump"), "-i", "eth0", "-n", "-U",
                      "-Z",       "root",  "-w",   file};
        setup.output = "/dev/null";
        setup.errors = file + ".log";
        m_tcpdump.start(setup);
    }

    bool listening() const {
        return read_file(m_file + ".log").find("listening on") != std::string::npos;
    }

    // Every IPv4 packet's protocol number so far, and the whole file.
    std::vector<int> protocols(std::string& raw) const {
        raw = read_file(m_file);
        std::vector<int> found;
        // pcap: a 24-byte header, then per packet 16 bytes (captured length at 8) and the
        // frame: Ethernet, type at 12, the IPv4 protocol at 14 + 9.
        for (std::size_t at = 24; at + 16 <= raw.size();) {
            const std::uint32_t length =
                static_cast<unsigned char>(raw[at + 8]) |
                static_cast<unsigned char>(raw[at + 9]) << 8 |
                static_cast<unsigned char>(raw[at + 10]) << 16 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(raw[at + 11])) << 24;
            const std::string frame = raw.substr(at + 16, length);
            if (frame.size() > 23 && frame[12] == '\x08' && frame[13] == '\x00') {
                found.push_back(static_cast<unsigned char>(frame[23]));
            }
            at += 16 + length;
        }
        return found;
    }

    // Once tcpdump has written at least this many IPv4 packets (it may read them a while
    // after they passed), stops it; what it captured.
    std::vector<int> finish(std::string& raw, std::size_t atLeast) {
        wait_until([&] { return protocols(raw).size() >= atLeast; }, "the capture catching up",
                   5000);
        m_tcpdump.stop(SIGINT, 5000);
        return protocols(raw);
    }

private:
    std::string m_file;
    ChildProcess m_tcpdump;
};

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
    const std::string log = read_file(root() + "/a-vornd.log");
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
    ASSERT_GT(engine, 0) << read_file(root() + "/a-vornd.log");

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

    // The peer removed: the engine forgets it and the routes for its address go.
    {
        vorn::test::KeymgrSession cli;
        ASSERT_EQ(cli->login(0, "pw"), KMI_OK);
    }
    ASSERT_EQ(vornconfig(a, {"remove", b.key}).status, 0) << read_file(root() + "/vornconfig.err");
    EXPECT_TRUE(wait_until(
        [&] {
            return run_program({tool("wg"), "show", a.interface, "peers"}).output.empty() &&
                   run_program({tool("ip"), "-n", a.ns, "route", "show", "table", "51820"})
                       .output.empty();
        },
        "the peer gone from the engine and the routes"));
}

// An engine that cannot start (missing, or no TUN device to be had), and a peer whose
// address is this host's own: each a line in the status and the log, the other peers'
// addresses still blocked, nothing sent in clear.
TEST_F(Tunnel, WhatCannotBeProtectedIsSaidAndItsTrafficStaysBlocked) {
    Host& a = host(0);
    Host& b = host(1);
    make_key(a);
    ASSERT_FALSE(HasFatalFailure());
    make_key(b);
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
        << read_file(root() + "/vornconfig.err");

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
    EXPECT_NE(read_file(root() + "/a-vornd.log").find("stopped at once"), std::string::npos);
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
            const std::string log = read_file(root() + "/a-vornd.log");
            return log.find(open + ": ") != std::string::npos &&
                   log.find("the status is not written there") != std::string::npos;
        },
        "the log naming the status directory"))
        << read_file(root() + "/a-vornd.log");
    EXPECT_NE(::access((open + "/vornd.status").c_str(), F_OK), 0);
}

} // namespace
