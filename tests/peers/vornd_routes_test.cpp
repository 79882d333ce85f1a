// The packet service's routes given as whole change sets (one ip run for hundreds of
// addresses, a failed line found among them), and its status kept fresh while it is busy.
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include <sched.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "command.h"
#include "live_status.h"
#include "namespaces.h"
#include "routes.h"
#include "scratch_root.h"
#include "vorn/packet_status.h"
#include "wait_until.h"

namespace {

using vorn::packet::Routes;

constexpr unsigned kTable = 51999;

// ip's routes in the test's table, one line each.
std::set<std::string> table_routes() {
    std::set<std::string> lines;
    FILE* ip =
        ::popen(("ip -4 route show table " + std::to_string(kTable) + " 2>/dev/null").c_str(), "r");
    if (ip == nullptr) {
        return lines;
    }
    char line[256];
    while (std::fgets(line, sizeof line, ip)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
            text.pop_back();
        }
        lines.insert(text);
    }
    ::pclose(ip);
    return lines;
}

std::string needs_ip() {
    if (vorn::packet::run_command({"ip", "link", "set", "lo", "up"}) != 0) {
        return "ip (iproute2) cannot set up a network namespace here";
    }
    // An interface of the namespace's own for the tunnel routes: one end of a pair.
    if (vorn::packet::run_command(
            {"ip", "link", "add", "vrt0", "type", "veth", "peer", "name", "vrt1"}) != 0 ||
        vorn::packet::run_command({"ip", "link", "set", "vrt0", "up"}) != 0 ||
        vorn::packet::run_command({"ip", "link", "set", "vrt1", "up"}) != 0) {
        return "no veth pair can be made here";
    }
    return "";
}

TEST(PacketRoutes, ManyAddressesAreGuardedAndTunnelledInBatchesAndAFailedLineIsFound) {
    VORN_EXPECT_NAMESPACE_RUN(vorn::test::run_in_namespaces(CLONE_NEWNET, needs_ip, [] {
        const Routes routes({"vrt0", kTable, 0x766f, 10000});
        std::set<std::string> addresses;
        for (int i = 0; i < 1200; ++i) {
            addresses.insert("10.9." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200));
        }
        std::set<std::string> asked = addresses;
        asked.insert("10.9.0.300"); // ip refuses it; the others of its batch are still done
        EXPECT_EQ(routes.guard(asked), addresses);
        std::set<std::string> shown = table_routes();
        EXPECT_EQ(shown.size(), addresses.size());
        EXPECT_EQ(shown.count("unreachable 10.9.5.200 metric 1000"), 1u);

        const std::set<std::string> tunnelled = {"10.9.0.1", "10.9.0.2"};
        EXPECT_EQ(routes.tunnel(tunnelled), tunnelled);
        shown = table_routes();
        EXPECT_EQ(shown.count("10.9.0.1 dev vrt0 scope link metric 10"), 1u) << *shown.begin();
        // Unblocked: both routes go.
        routes.forget("10.9.0.1");
        shown = table_routes();
        EXPECT_EQ(shown.count("10.9.0.1 dev vrt0 scope link metric 10"), 0u);
        EXPECT_EQ(shown.count("unreachable 10.9.0.1 metric 1000"), 0u);
        EXPECT_EQ(shown.count("unreachable 10.9.0.2 metric 1000"), 1u);
    }));
}

std::string written_line(const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("written=", 0) == 0) {
            return line;
        }
    }
    return "";
}

// While a step takes long nothing is published, yet the status is written again.
TEST(PacketLiveStatus, TheLastStatusIsWrittenAgainWhileNothingNewIsPublished) {
    const vorn::test::ScratchDirectory scratch;
    const std::string path = scratch.path() + "/vornd.status";
    vorn::packet::PacketStatus status{};
    status.service = vorn::packet::PacketStatus::Service::running;
    status.interfaceName = "vorn9";
    {
        vorn::packet::LiveStatus live(path);
        ASSERT_FALSE(live.publish(status).has_value());
        const std::string first = written_line(path);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(vorn::test::wait_until([&] { return written_line(path) != first; },
                                           "the status written again"));
        EXPECT_EQ(vorn::packet::read_packet_status(path).interfaceName, "vorn9");
        // The last word stays the last.
        status.service = vorn::packet::PacketStatus::Service::stopped;
        ASSERT_FALSE(live.publish_last(status).has_value());
    }
    EXPECT_EQ(vorn::packet::read_packet_status(path).service,
              vorn::packet::PacketStatus::Service::stopped);
}

// At rest the same status is written again less often, with nothing but its time changed,
// so that readers still take vornd for a running one.
TEST(PacketLiveStatus, AtRestTheSameStatusIsKeptFreshByItsTimeAlone) {
    const vorn::test::ScratchDirectory scratch;
    const std::string path = scratch.path() + "/vornd.status";
    vorn::packet::PacketStatus status{};
    status.service = vorn::packet::PacketStatus::Service::running;
    status.interfaceName = "vorn9";
    status.peers = {{"1:192.0.2.7", "192.0.2.7", true, 1000, 92, 180, "", "Office"}};
    vorn::packet::LiveStatus live(path);
    ASSERT_FALSE(live.publish(status).has_value());
    live.set_busy(false);
    const std::string first = written_line(path);
    const auto without_time = [](std::string text) {
        const std::size_t at = text.find("written=");
        return at == std::string::npos ? text : text.erase(at, text.find('\n', at) - at);
    };
    std::ifstream before(path);
    const std::string firstText((std::istreambuf_iterator<char>(before)),
                                std::istreambuf_iterator<char>());
    ASSERT_TRUE(vorn::test::wait_until([&] { return written_line(path) != first; },
                                       "the status written again at rest"));
    std::ifstream after(path);
    const std::string again((std::istreambuf_iterator<char>(after)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(without_time(again), without_time(firstText));
    const vorn::packet::PacketStatus read = vorn::packet::read_packet_status(path);
    EXPECT_EQ(read.service, vorn::packet::PacketStatus::Service::running);
    ASSERT_EQ(read.peers.size(), 1u);
    EXPECT_EQ(read.peers[0].description, "Office");
}

} // namespace
