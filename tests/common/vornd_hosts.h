// Hosts in network namespaces for the packet service's end-to-end tests: each a namespace
// on one bridge with its own key manager (and trust directory) and, once started, its own
// vornd with the real engine; keys made, exported and added through vornconfig as a person
// does it; a capture of a host's link.
//
// Link the test with the CMake target vornd_hosts_fixture (it carries the paths of the built
// vornconfig and vornd) and derive a fixture from VorndHosts, naming how many hosts:
//
//   class Tunnel : public vorn::test::VorndHosts<3> {};
//
// or from VorndHostsTest, whose constructor takes the count, to add to it.
//
// Host i is 10.77.0.<i+1> on the bridge; its key manager serves <root>/<name>.sock with its
// state in <root>/<name> and its trust directory in trust_dir(host). SetUp skips, saying
// why, where root, /dev/net/tun, network namespaces or one of ip, wireguard-go, wg,
// tcpdump, ping, python3 are missing (and openssl, for a fixture constructed with
// kMakesCertificates); what a fixture adds to SetUp goes in hosts_ready(). Names of namespaces and
// interfaces are unique on the machine, so such tests run side by side.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <cstdint>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.h"
#include "dialog_script.h"
#include "keymgrd_fixture.h"
#include "openssl_files.h"
#include "program.h"
#include "scratch_root.h"
#include "vorn/packet_status.h"
#include "wait_until.h"

#if !defined(VORNCONFIG) || !defined(VORND)
#error "link the test with the vornd_hosts_fixture target"
#endif

namespace vorn::test {

// How long a tunnel or a change of protection may take to come (a poll, the engine's
// start, a handshake), on a loaded machine.
constexpr int kTunnelWaitMs = 15000;

// A program's full path from PATH (the tests' programs are started without a shell);
// empty when it is not installed.
inline std::string tool(const std::string& program) {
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

// The value of a `key=value` line of a program's output; empty when there is none.
inline std::string value_of(const std::string& output, const std::string& key) {
    const std::size_t at = output.find(key + "=");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + key.size() + 1;
    return output.substr(start, output.find('\n', start) - start);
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

class VorndHostsTest : public ScratchRootTest {
protected:
    // A test that makes certificates (with openssl) says so: it skips where openssl is not.
    static constexpr bool kMakesCertificates = true;

    explicit VorndHostsTest(std::size_t hosts, bool makesCertificates = false)
        : m_hostCount(hosts), m_makesCertificates(makesCertificates) {}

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
        for (std::size_t i = 0; i < m_hostCount; ++i) {
            add_host(std::string(1, static_cast<char>('a' + i)));
            ASSERT_FALSE(HasFatalFailure());
        }
        std::filesystem::create_directories(root() + "/drive_c/KEYS");
        hosts_ready();
    }

    // What a test adds once its hosts stand (it may skip there too); not reached when the
    // hosts could not be made.
    virtual void hosts_ready() {}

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

    // Why these hosts cannot be had here; empty when they can.
    std::string missing_here() const {
        if (::geteuid() != 0) {
            return "not root: network namespaces and TUN devices need CAP_NET_ADMIN";
        }
        if (::access("/dev/net/tun", R_OK | W_OK) != 0) {
            return "no /dev/net/tun here";
        }
        for (const char* program : {"ip", "wireguard-go", "wg", "tcpdump", "ping", "python3"}) {
            if (tool(program).empty()) {
                return std::string(program) +
                       " is not installed (tools/install-deps.sh installs it)";
            }
        }
        if (m_makesCertificates && !have_openssl()) {
            return "openssl is not installed: the test's certificates are made with it";
        }
        return {};
    }

    int ip(const std::string& ns, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {tool("ip"), "-n", ns});
        return run_program(arguments, "/dev/null").status;
    }

    ProgramRun in(const Host& host, std::vector<std::string> command) {
        command.insert(command.begin(), {tool("ip"), "netns", "exec", host.ns});
        return run_program(command, root() + "/command.err");
    }

    Host& host(std::size_t index) { return *m_hosts[index]; }

    // The PEM files of certificates (and revocation lists) the host's key manager trusts
    // beside the system's.
    std::string trust_dir(const Host& host) const { return root() + "/" + host.name + "-trust"; }

    // vornconfig against this host's key manager, its dialogs run from a script.
    ProgramRun vornconfig(const Host& host, const std::vector<std::string>& arguments,
                          const std::string& script = "") {
        ::setenv("VORN_KEYMGR_SOCKET", host.keymgrd->socket_path().c_str(), 1);
        DialogScript(root()).set(script);
        std::vector<std::string> argv{VORNCONFIG};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_program(argv, vornconfig_errors());
    }

    // What the last vornconfig said on its standard error.
    std::string vornconfig_errors() const { return root() + "/vornconfig.err"; }

    // A password, a key made from the mouse; its public value in public_value_file(host).
    void make_key(Host& host) {
        ProgramRun set =
            vornconfig(host, {"passwd"}, "type 1012 \"pw\"\ntype 1013 \"pw\"\nkey Enter\n");
        ASSERT_EQ(set.status, 0) << read_file(vornconfig_errors());
        ProgramRun made = vornconfig(
            host, {"genkey"}, "type 1028 \"host " + host.name + "\"\nmouse-random 257\nclick 1\n");
        ASSERT_EQ(made.status, 0) << read_file(vornconfig_errors());
        host.key = value_of(made.output, "name");
        ASSERT_EQ(vornconfig(host, {"export", host.key, "--out", public_value_file(host)}).status,
                  0)
            << read_file(vornconfig_errors());
    }

    // A key on each of the first count hosts, as make_key; stops at the first that fails.
    void make_keys(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            make_key(host(i));
            ASSERT_FALSE(HasFatalFailure());
        }
    }

    // The host's exported public value (PEM), as drive C's KEYS\<name>.pub.
    std::string public_value_file(const Host& host) const {
        return root() + "/drive_c/KEYS/" + host.name + ".pub";
    }

    // The other host's public value stored here under its address.
    ProgramRun add_peer(const Host& here, const Host& there) {
        return vornconfig(here, {"addkey", "--kind", "1", "--address", there.address},
                          "file \"C:\\\\KEYS\\\\" + there.name + ".pub\"\ntype 1018 \"host " +
                              there.name + "\"\nclick 1\n");
    }

    // extra: more options for vornd; keymgrSocket: where vornd finds its key manager, when
    // not at the host's own (a relay in between).
    void start_vornd(Host& host, const std::vector<std::string>& extra = {},
                     const std::string& keymgrSocket = {}) {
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
        setup.environment["VORN_KEYMGR_SOCKET"] =
            keymgrSocket.empty() ? host.keymgrd->socket_path() : keymgrSocket;
        setup.errors = log_file(host);
        ASSERT_TRUE(host.vornd.start(setup));
    }

    std::string status_file(const Host& host) const {
        return root() + "/" + host.name + "-vornd.status";
    }

    std::string log_file(const Host& host) const { return root() + "/" + host.name + "-vornd.log"; }

    vorn::packet::PacketStatus status_of(const Host& host) const {
        return vorn::packet::read_packet_status(status_file(host));
    }

    // The host's status row for an address; nothing when there is none.
    std::optional<vorn::packet::PeerStatus> row_of(const Host& host,
                                                   const std::string& address) const {
        for (const vorn::packet::PeerStatus& row : status_of(host).peers) {
            if (row.address == address) {
                return row;
            }
        }
        return std::nullopt;
    }

    // `vornconfig status` for the host's packet service.
    std::string status_text(const Host& host) {
        return run_program({VORNCONFIG, "status", "--status", status_file(host)}).output;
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

    bool pings(const Host& from, const Host& to) { return pings(from, to.address); }

    bool pings(const Host& from, const std::string& address) {
        return in(from, {tool("ping"), "-c", "1", "-W", "1", address}).status == 0;
    }

    // The host's routing table for the peers (vornd's table 51820).
    std::string peer_routes(const Host& host) {
        return run_program({tool("ip"), "-n", host.ns, "route", "show", "table", "51820"}).output;
    }

    // Hosts a and b with keys, each other's public values and their packet services.
    void pair_up() {
        make_keys(2);
        ASSERT_FALSE(HasFatalFailure());
        ProgramRun added = add_peer(host(0), host(1));
        ASSERT_EQ(added.status, 0) << read_file(vornconfig_errors());
        ASSERT_EQ(add_peer(host(1), host(0)).status, 0);
        start_vornd(host(0));
        start_vornd(host(1));
        ASSERT_TRUE(protects(host(0), host(1)) && protects(host(1), host(0)))
            << read_file(log_file(host(0))) << read_file(log_file(host(1)));
        ASSERT_TRUE(wait_until([&] { return pings(host(0), host(1)); },
                               "a ping from a to b through the tunnel", kTunnelWaitMs));
    }

    // Waits until the host's status shows the peer protected (its route into the engine).
    ::testing::AssertionResult protects(const Host& here, const Host& peer,
                                        int milliseconds = kTunnelWaitMs) {
        return wait_until(
            [&] {
                const auto row = row_of(here, peer.address);
                return row && row->protectedNow;
            },
            "host " + here.name + " protecting " + peer.address, milliseconds);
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

private:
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
        std::filesystem::create_directories(trust_dir(host));
        host.keymgrd =
            std::make_unique<Keymgrd>(root() + "/" + name + ".sock", root() + "/" + name,
                                      std::vector<std::string>{"--trust-dir", trust_dir(host)});
        ASSERT_TRUE(host.keymgrd->start());
    }

    std::size_t m_hostCount;
    bool m_makesCertificates;
    std::string m_tag;
    std::string m_lan;
    std::vector<std::string> m_namespaces;
    std::vector<std::unique_ptr<Host>> m_hosts;
};

// A fixture of a given number of hosts that adds nothing to them.
template <std::size_t hosts> class VorndHosts : public VorndHostsTest {
protected:
    VorndHosts() : VorndHostsTest(hosts) {}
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

    // Stops it once it has written whatever passed; how many ICMP packets it saw (a ping
    // in clear).
    std::size_t icmp_seen() {
        std::string raw;
        const std::vector<int> seen = finish(raw, 0);
        return static_cast<std::size_t>(std::count(seen.begin(), seen.end(), kIcmp));
    }

    static constexpr int kIcmp = 1;

private:
    std::string m_file;
    ChildProcess m_tcpdump;
};

} // namespace vorn::test
