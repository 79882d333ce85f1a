// vornconfig addkey and show: the key file chooser and the certificate properties dialog
// as the host program runs them, with what they print and what the key manager keeps.
#include <filesystem>
#include <fstream>

#include "dialog_script.h"
#include "keymgrd_fixture.h"
#include "tolvak32.h"

namespace {

using vorn::test::run_program;

class VornconfigKeys : public vorn::test::KeymgrdTest {
protected:
    void SetUp() override {
        KeymgrdTest::SetUp();
        std::filesystem::create_directories(root() + "/drive_c/KEYS");
        for (const char* name : {"host.key", "host.crt"}) {
            std::ofstream(root() + "/drive_c/KEYS/" + name) << "material";
        }
    }

    void script(const std::string& text) const { dialogs().set(text); }
    std::string transcript() const { return dialogs().text(); }
    vorn::test::DialogScript dialogs() const { return vorn::test::DialogScript(root()); }
};

TEST_F(VornconfigKeys, AddkeyCancelledOrWithoutAFileStoresNothing) {
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "secret", ""), KMI_OK);
    }
    const struct {
        std::vector<std::string> arguments;
        const char* script;
        const char* out;
        int status;
    } cases[] = {
        {{"addkey"}, "file-cancel\n", "result=1\n", 1},
        {{"addkey", "--kind", "2"}, "file \"KEYS\\\\host\"\nkey Escape\n", "result=1\n", 1},
        {{"addkey", "--address", "10.0.0.1"},
         "file \"KEYS\\\\absent\"\ntype 1018 \"spare\"\nclick 1\n",
         "result=-1\n",
         2},
    };
    for (const auto& entry : cases) {
        script(entry.script);
        std::vector<std::string> arguments{VORNCONFIG};
        arguments.insert(arguments.end(), entry.arguments.begin(), entry.arguments.end());
        const auto run = run_program(arguments);
        EXPECT_EQ(run.output, entry.out) << entry.script;
        EXPECT_EQ(run.status, entry.status) << entry.script;
    }
    EXPECT_EQ(keymgrd().show().output, "password=set\n");
}

TEST_F(VornconfigKeys, ShowBuildsTheBlockFromTheAttributesInOrderAndTheEditIsStored) {
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "secret", ""), KMI_OK);
        ASSERT_EQ(client->login(0, "secret"), KMI_OK);
    }
    script("dump\ntype 1018 \"new\"\nclick 1\n");
    const auto run = run_program({VORNCONFIG, "show", "--kind", "1", "--nsid", "1", "--node",
                                  "0A000001", "--attr", "B=x=y", "--attr", "DESCRIPTION=old",
                                  "--attr", "A=1", "--attr", "C="});
    EXPECT_EQ(run.output, "result=0\n");
    EXPECT_EQ(run.status, 0);
    const std::string text = transcript();
    EXPECT_NE(text.find("state 1017 class=edit text=\"0a000001:  IPv4 Address\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("rows=3 row0=\"B|x=y\" row1=\"A|1\" row2=\"C|\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("state 1018 class=edit text=\"old\""), std::string::npos) << text;
    EXPECT_EQ(keymgrd().show().output, "password=set\ncertificate nsid=1 node=0a000001\n"
                                       "  attribute name=\"DESCRIPTION\" value=\"new\"\n");
}

TEST_F(VornconfigKeys, ShowTakesAnyKindAndRefusesAMalformedCommandLine) {
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "secret", ""), KMI_OK);
    }
    setenv("VORN_UI", "none", 1);
    const auto run = run_program(
        {VORNCONFIG, "show", "--kind", "-1", "--nsid", "8", "--node", "", "--attr", "A=1"});
    EXPECT_EQ(run.output, "result=0\n");
    EXPECT_EQ(run.status, 0);
    for (const std::vector<std::string>& arguments : {
             std::vector<std::string>{"show", "--kind", "0", "--node", "0a000001"},
             {"show", "--kind", "0", "--nsid", "1"},
             {"show", "--kind", "0", "--nsid", "256", "--node", "0a000001"},
             {"show", "--kind", "0", "--nsid", "1", "--node", "0a00001"},
             {"show", "--kind", "0", "--nsid", "1", "--node", "+a000001"},
             {"show", "--kind", "0", "--nsid", "1", "--node", " a000001"},
             {"show", "--kind", "0", "--nsid", "1", "--node", "0a000001", "--attr", "=x"},
             {"show", "--kind", "0", "--nsid", "1", "--node", "0a000001", "--attr", "novalue"},
             {"show", "--kind", "0", "--nsid", "1", "--node", "0a000001", "--attr"},
             {"addkey", "--kind"},
             {"addkey", "--frobnicate"},
             {"addkey", "--address", "10.0.0"},
             {"addkey", "--address", "0a000001"},
             {"show", "1:10.0.0.1", "--nsid", "1"},
             {"show", "8:0a000001"},
             {"export"},
             {"export", "1:10.0.0.1", "--out"},
             {"remove", "1:"},
             {"remove", "x:0a000001"},
             {"lock", "now"},
         }) {
        std::vector<std::string> command{VORNCONFIG};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto refused = run_program(command);
        EXPECT_EQ(refused.status, 64) << arguments.back();
        EXPECT_EQ(refused.output, "") << arguments.back();
    }
}

} // namespace
