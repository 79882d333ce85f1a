// vornconfig loads QMDXSC32 by name, calls one export and reports its result.
#include <ctime>
#include <fstream>

#include "dialog_script.h"
#include "keymgrd_fixture.h"
#include "tolvak32.h"
#include "vorn/packet_status_text.h"

namespace {

using vorn::test::run_program;

class Vornconfig : public vorn::test::KeymgrdTest {
protected:
    void script(const std::string& text) const { vorn::test::DialogScript(root()).set(text); }
};

TEST_F(Vornconfig, LoginPrintsTheResultAndExitsWithIt) {
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "right", ""), KMI_OK);
    }
    const struct {
        const char* script;
        const char* out;
        int status;
    } cases[] = {
        {"type 1036 \"right\"\nkey Enter\n", "result=0\n", 0},
        {"key Escape\n", "result=1\n", 1},
        {"type 1036 \"wrong\"\nkey Enter\nanswer OK\nclose\n", "result=1\n", 1},
    };
    for (const auto& entry : cases) {
        script(entry.script);
        const auto run = run_program({VORNCONFIG, "login"});
        EXPECT_EQ(run.output, entry.out) << entry.script;
        EXPECT_EQ(run.status, entry.status) << entry.script;
    }
}

TEST_F(Vornconfig, WithoutAViewTheLoginFailsAtOnce) {
    setenv("VORN_UI", "none", 1);
    const auto run = run_program({VORNCONFIG, "login"});
    EXPECT_EQ(run.output, "result=-1\n");
    EXPECT_EQ(run.status, 2);
}

TEST_F(Vornconfig, FindsTheLibraryWhereItIsToldOrBesideItself) {
    setenv("VORN_UI", "none", 1);
    setenv("VORN_QMDXSC32", (root() + "/missing.so").c_str(), 1);
    EXPECT_EQ(run_program({VORNCONFIG, "login"}).status, 3);
    setenv("VORN_QMDXSC32", QMDXSC32_PATH, 1);
    EXPECT_EQ(run_program({VORNCONFIG, "login"}).status, 2);
    unsetenv("VORN_QMDXSC32");
    EXPECT_EQ(run_program({VORNCONFIG, "login"}).status, 2) << "../lib/libqmdxsc32.so beside it";
}

TEST_F(Vornconfig, ABadCommandLineIsRefused) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{VORNCONFIG, "frobnicate"},
          {VORNCONFIG, "login", "extra"},
          {VORNCONFIG, "show", "--kind", "1"},
          {VORNCONFIG, "addkey", "--kind", "x"},
          {VORNCONFIG, "status", "--status"}}) {
        const auto run = run_program(arguments);
        EXPECT_EQ(run.status, 64) << arguments[1];
        EXPECT_EQ(run.output, "") << arguments[1];
    }
}

// Without a packet service, or with one that stopped or stopped updating its status,
// status says so and fails; the peers' traffic stays blocked either way.
TEST_F(Vornconfig, StatusTellsWhenThePacketServiceIsNotRunning) {
    const std::string file = root() + "/vornd.status";
    auto run = run_program({VORNCONFIG, "status", "--status", file}, root() + "/err");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(vorn::test::ScratchRoot::read_host(root() + "/err")
                  .value_or("")
                  .find("vornd) is not running here (no " + file),
              std::string::npos);

    vorn::packet::PacketStatus status{};
    status.interfaceName = "vorn0";
    status.engineRunning = true;
    status.hostKey = "8:0011";
    status.storeState = "the key manager is unlocked";
    status.peers = {{"1:192.0.2.7", "192.0.2.7", true, 0, 92, 180, "", ""}};
    status.problems = {"address 192.0.2.9 is this host's own"};
    const auto now = static_cast<long long>(std::time(nullptr));
    const struct {
        const char* what;
        vorn::packet::PacketStatus::Service written;
        long long age;
        int exit;
        const char* told;
    } cases[] = {
        {"running", vorn::packet::PacketStatus::Service::running, 0, 0, ""},
        {"stopped", vorn::packet::PacketStatus::Service::stopped, 0, 2, "vornd has stopped"},
        {"stale", vorn::packet::PacketStatus::Service::running, 100, 2, "for 100 s"},
    };
    for (const auto& entry : cases) {
        status.service = entry.written;
        std::ofstream(file) << vorn::packet::packet_status_text(status, now - entry.age);
        run = run_program({VORNCONFIG, "status", "--status", file}, root() + "/err");
        EXPECT_EQ(run.status, entry.exit) << entry.what;
        EXPECT_EQ(run.output,
                  "vornd on vorn0: engine running, key 8:0011; the key manager is unlocked\n"
                  "PEER                                ADDRESS         STATE         HANDSHAKE   "
                  "RECEIVED    SENT\n"
                  "1:192.0.2.7                         192.0.2.7       protected     never       "
                  "92          180\n"
                  "problem: address 192.0.2.9 is this host's own\n")
            << entry.what;
        EXPECT_NE(vorn::test::ScratchRoot::read_host(root() + "/err").value_or("").find(entry.told),
                  std::string::npos)
            << entry.what;
    }
    std::ofstream(file) << "vornd on vorn0: engine running\n";
    EXPECT_EQ(run_program({VORNCONFIG, "status", "--status", file}, "/dev/null").status, 2);
}

TEST_F(Vornconfig, PasswdPrintsThePasswordsOnlyWhenAsked) {
    const struct {
        std::vector<std::string> arguments;
        const char* script;
        const char* out;
        int status;
    } cases[] = {
        {{VORNCONFIG, "passwd"},
         "type 1012 \"first\"\ntype 1013 \"first\"\nkey Enter\n",
         "result=0\n",
         0},
        {{VORNCONFIG, "passwd", "--change", "--print-passwords"},
         "type 1011 \"first\"\ntype 1012 \"second\"\ntype 1013 \"second\"\nkey Enter\n",
         "result=0\nnew_password=second\nold_password=first\n",
         0},
        {{VORNCONFIG, "passwd", "--change"}, "type 1011 \"second\"\nkey Escape\n", "result=1\n", 1},
        {{VORNCONFIG, "passwd", "--print-passwords", "--change"},
         "type 1011 \"second\"\ntype 1012 \"third\"\ntype 1013 \"third\"\nkey Enter\n",
         "result=0\nnew_password=third\nold_password=second\n",
         0},
    };
    for (const auto& entry : cases) {
        script(entry.script);
        const auto run = run_program(entry.arguments);
        EXPECT_EQ(run.output, entry.out) << entry.script;
        EXPECT_EQ(run.status, entry.status) << entry.script;
    }
}

TEST_F(Vornconfig, GenkeyCreatesAKeyNamedInTheDigestSpaceAndKeepsThePoolToItself) {
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "right", ""), KMI_OK);
    }
    script("type 1028 \"office key\"\nmouse-random 257\nclick 1\n");
    const auto run = run_program({VORNCONFIG, "genkey"});
    EXPECT_EQ(run.status, 0);
    const std::string head = "result=0\nname=8:";
    ASSERT_EQ(run.output.rfind(head, 0), 0U) << run.output;
    const std::size_t at = head.size() - 2;
    const std::string name = run.output.substr(at, run.output.find('\n', at) - at);
    // 16 bytes in groups of four hex digits.
    EXPECT_EQ(name.size(), 2 + 32 + 7U) << name;
    EXPECT_EQ(run.output.substr(at + name.size()), "\ndescription=office key\n") << run.output;

    const auto listed = run_program({VORNCONFIG, "list"});
    EXPECT_EQ(listed.output.rfind("key name=" + name + " description=\"office key\"\n", 0), 0U)
        << listed.output;

    // Shown in the dialog with the private key's title, named as list names it.
    script("key Escape\n");
    EXPECT_EQ(run_program({VORNCONFIG, "show", name}).status, 0);
    EXPECT_NE(vorn::test::DialogScript(root()).text().find(
                  "open dialog 132 title=\"Private Key Information\""),
              std::string::npos)
        << vorn::test::DialogScript(root()).text();

    // A script that needs the random data asks for it.
    script("type 1028 \"second\"\nmouse-random 257\nclick 1\n");
    const auto asked = run_program({VORNCONFIG, "genkey", "--print-pool"});
    EXPECT_EQ(asked.status, 0);
    const auto pool = asked.output.find("pool=");
    ASSERT_NE(pool, std::string::npos) << asked.output;
    EXPECT_EQ(asked.output.find_first_not_of("0123456789ABCDEF", pool + 5), pool + 5 + 1024)
        << asked.output;

    script("mouse-random 300\nclose\n");
    const auto cancelled = run_program({VORNCONFIG, "genkey"});
    EXPECT_EQ(cancelled.output, "result=1\n");
    EXPECT_EQ(cancelled.status, 1);
}

} // namespace
