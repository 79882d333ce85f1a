// vornd's lock as vornconfig status reads it, with a real vornd: in a network namespace of
// the test's own (so that it never touches this host's routes), without a key manager or
// an engine, it still writes its status and holds its lock. Killed outright, it is told
// not running at once, long before its status could grow old. Root only.
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include "child_process.h"
#include "namespaces.h"
#include "program.h"
#include "scratch_root.h"
#include "vorn/packet_status.h"
#include "wait_until.h"

namespace {

using vorn::packet::PacketStatus;
using vorn::test::ChildProcess;
using vorn::test::ChildSetup;
using vorn::test::run_program;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class RealVornd : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "not root: vornd needs CAP_NET_ADMIN, in a network namespace of "
                            "the test's own";
        }
    }

    // vornd as the system runs it, on the status and state in this test's directory.
    ChildSetup vornd(const std::string& log) const {
        ChildSetup setup;
        setup.argv = {VORND,
                      "--poll",
                      "1",
                      "--status",
                      status(),
                      "--state",
                      m_scratch.path() + "/state",
                      "--engine",
                      "/nonexistent/wireguard-go"};
        setup.environment["VORN_KEYMGR_SOCKET"] = m_scratch.path() + "/no-keymgr.sock";
        setup.errors = m_scratch.path() + "/" + log;
        return setup;
    }

    std::string status() const { return m_scratch.path() + "/run/vornd.status"; }
    std::string path(const std::string& name) const { return m_scratch.path() + "/" + name; }

private:
    vorn::test::ScratchDirectory m_scratch;
};

TEST_F(RealVornd, KilledOutrightItIsToldNotRunningAtOnce) {
    VORN_EXPECT_NAMESPACE_RUN(vorn::test::run_in_namespaces(
        CLONE_NEWNET, [] { return std::string(); },
        [&] {
            ChildProcess service(vornd("vornd.log"));
            ASSERT_TRUE(vorn::test::wait_until(
                [&] {
                    return vorn::packet::read_packet_status(status()).service ==
                           PacketStatus::Service::running;
                },
                "vornd's status"))
                << read_file(path("vornd.log"));
            EXPECT_EQ(read_file(status() + ".lock"), std::to_string(service.pid()) + "\n");
            auto run = run_program({VORNCONFIG, "status", "--status", status()}, path("err"));
            EXPECT_LE(run.status, 1) << read_file(path("err"));
            EXPECT_EQ(run.output.rfind("vornd on vorn0: engine ", 0), 0u) << run.output;

            // A second vornd on the same status does not start.
            ChildProcess second(vornd("second.log"));
            EXPECT_EQ(second.wait(vorn::test::kProgramWaitMs), 1);
            EXPECT_NE(read_file(path("second.log")).find("held by another process"),
                      std::string::npos)
                << read_file(path("second.log"));
            EXPECT_TRUE(service.running());

            ASSERT_EQ(::kill(service.pid(), SIGKILL), 0);
            EXPECT_EQ(service.wait(vorn::test::kProgramWaitMs), -1);
            EXPECT_TRUE(vorn::test::wait_until(
                [&] {
                    run = run_program({VORNCONFIG, "status", "--status", status()}, path("err"));
                    return run.status == 2;
                },
                "vornconfig status telling vornd not running", 2000))
                << run.output << read_file(path("err"));
            const std::string told = read_file(path("err"));
            EXPECT_NE(told.find("vornd is not running: it ended without a last word"),
                      std::string::npos)
                << told;
            EXPECT_EQ(run.output.find("protected"), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("engine running"), std::string::npos) << run.output;
            // By its lock, not by its age.
            EXPECT_LT(vorn::packet::read_packet_status(status()).ageSeconds, 15);
        }));
}

} // namespace
