// vornconfig addkey and show: the key file chooser and the certificate properties dialog
// as the host program runs them, with what they print and what the key manager keeps.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "dialog_script.h"
#include "keymgrd_fixture.h"
#include "openssl_files.h"
#include "process_core.h"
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
        // The person's home is drive C's folder: the file dialog opens there.
        const char* home = std::getenv("HOME");
        m_home = home ? home : "";
        setenv("HOME", (root() + "/drive_c").c_str(), 1);
    }

    void TearDown() override {
        setenv("HOME", m_home.c_str(), 1);
        KeymgrdTest::TearDown();
    }

    std::string m_home;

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
        {{"addkey"}, "file-cancel\n", "result=1\nCancelled: nothing was changed.\n", 1},
        {{"addkey", "--kind", "2"},
         "file \"KEYS\\\\host\"\nkey Escape\n",
         "result=1\nCancelled: nothing was changed.\n",
         1},
        // A file that is not there is refused in the file dialog, which then is left.
        {{"addkey", "--address", "10.0.0.1"},
         "file \"KEYS\\\\absent\"\nanswer OK\nfile-cancel\n",
         "result=1\nCancelled: nothing was changed.\n",
         1},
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
    EXPECT_EQ(run.output, "result=0\nSaved the description of 1:10.0.0.1.\n");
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

// Code page 1252 on a UTF-8 host: "C:\Büro\Café.crt" is "Büro/Café.crt" on the host; the
// chosen file is read and stored, and its path printed in UTF-8, or as the code page's
// bytes with --raw.
TEST_F(VornconfigKeys, AChosenPathComesBackInTheLocalesEncodingOrRaw) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed: no certificate to add";
    }
    const std::string folder = root() + "/drive_c/B\xC3\xBCro";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(vorn::test::make_certificate(root(), "cafe", "/CN=caf\xC3\xA9",
                                             {"-addext", "subjectAltName=IP:10.0.0.9"}));
    std::filesystem::copy_file(root() + "/cafe.pem", folder + "/Caf\xC3\xA9.crt");
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "secret", ""), KMI_OK);
    }
    for (const bool raw : {false, true}) {
        script("file \"C:\\\\B\xFCro\\\\caf\xE9\"\nkey Enter\n");
        std::vector<std::string> arguments{VORNCONFIG, "addkey", "--kind", "1", "--replace"};
        if (raw) {
            arguments.insert(arguments.begin() + 1, "--raw");
        }
        const auto run = run_program(arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "result=0\nname=1:10.0.0.9\nkind=certificate\ndescription=\npath=" +
                                  std::string(raw ? "C:\\B\xFCro\\Caf\xE9.crt"
                                                  : "C:\\B\xC3\xBCro\\Caf\xC3\xA9.crt") +
                                  "\nAdded the certificate 1:10.0.0.9.\n");
    }
}

// Arguments typed in UTF-8 reach the dialog in the code page; one the code page cannot
// hold is a bad command line, and no dialog opens.
TEST_F(VornconfigKeys, ArgumentsAreConvertedToTheCodePageOrRefused) {
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "secret", ""), KMI_OK); // the first password logs in
    }
    script("dump\nkey Escape\n");
    auto run = run_program({VORNCONFIG, "show", "--kind", "1", "--nsid", "1", "--node", "0a000001",
                            "--attr", "DESCRIPTION=B\xC3\xBCro"});
    EXPECT_NE(run.status, 64) << run.output;
    EXPECT_NE(transcript().find("state 1018 class=edit text=\"B\xFCro\""), std::string::npos)
        << transcript();
    script("dump\nkey Escape\n");
    const std::string errors = root() + "/errors.txt";
    run = run_program({VORNCONFIG, "show", "--kind", "1", "--nsid", "1", "--node", "0a000001",
                       "--attr", "DESCRIPTION=\xE8\xA1\xA8"},
                      errors);
    EXPECT_EQ(run.status, 64);
    EXPECT_EQ(run.output, "");
    const std::string said = vorn::test::ScratchRoot::read_host(errors).value_or("");
    EXPECT_NE(said.find("cannot hold"), std::string::npos) << said;
}

// Where no view can show a dialog (none chosen, or the terminal without one) every dialog
// fails at once, as the manual says, however its export would have ended.
TEST_F(VornconfigKeys, WithoutAViewEveryDialogFailsAtOnce) {
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "secret", ""), KMI_OK); // the first password logs in
    }
    const std::vector<std::string> commands[] = {
        {"login"},
        {"passwd", "--change"},
        {"genkey"},
        {"addkey"},
        {"addkey", "--kind", "1"},
        {"show", "1:10.0.0.1"},
        {"show", "--nsid", "1", "--node", "10.0.0.1", "--attr", "DESCRIPTION=x"},
    };
    for (const char* view : {"none", "terminal"}) {
        setenv("VORN_UI", view, 1);
        for (const std::vector<std::string>& command : commands) {
            std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" </dev/null",
                                          VORNCONFIG};
            argv.insert(argv.end(), command.begin(), command.end());
            const auto run = run_program(argv);
            EXPECT_EQ(run.output, "result=-1\n") << view << " " << command[0];
            EXPECT_EQ(run.status, 2) << view << " " << command[0];
        }
    }
    EXPECT_EQ(transcript(), "") << "no dialog opened";
}

TEST_F(VornconfigKeys, ShowTakesAnyKindAndRefusesAMalformedCommandLine) {
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "secret", ""), KMI_OK);
    }
    setenv("VORN_UI", "none", 1);
    // Taken, and then failed for want of a view.
    const auto run = run_program({VORNCONFIG, "show", "--kind", "-1", "--nsid", "8", "--node",
                                  "00112233-44556677-8899aabb-ccddeeff", "--attr", "A=1"});
    EXPECT_EQ(run.output, "result=-1\n");
    EXPECT_EQ(run.status, 2);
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

// A private key file's bytes are read straight into memory that cores leave out: a core
// taken the moment the read returns (gdb stops vornconfig there) holds the ordinary memory
// (a control text in the environment) but not the file's bytes.
TEST_F(VornconfigKeys, AKeyFileIsReadIntoMemoryThatCoresLeaveOut) {
    if (const std::string why = vorn::test::why_no_core(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // The read's buffer, at the system call's return: its second argument.
#if defined(__x86_64__)
    const std::string buffer = "$rsi";
#elif defined(__i386__)
    const std::string buffer = "$ecx";
#else
    const std::string buffer;
#endif
    if (buffer.empty()) {
        GTEST_SKIP() << "the read's buffer register is known for x86 only";
    }
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "secret", ""), KMI_OK);
        ASSERT_EQ(client->login(0, "secret"), KMI_OK);
    }
    const std::string head = "VKEYHEAD"; // the 8 bytes the stop looks for
    const std::string contents = head + vorn::test::unique_marker("Key") + "\n";
    std::ofstream(root() + "/drive_c/KEYS/host.key", std::ios::trunc) << contents;
    std::uint64_t first = 0;
    std::memcpy(&first, head.data(), sizeof first);
    script("file \"KEYS\\\\host.key\"\nclick 1\n");
    const std::string control = vorn::test::unique_marker("Ctl");
    const std::string core = root() + "/read.core";
    const auto run = run_program(
        {"/usr/bin/env",
         "VORN_TEST_SEAM=dumpable",
         "VORN_CORE_CONTROL=" + control,
         vorn::test::kGdb,
         "--nx",
         "--batch",
         "-iex",
         "set auto-solib-add off",
         "-iex",
         "set debuginfod enabled off",
         "-ex",
         "catch syscall read pread64",
         "-ex",
         "condition 1 *(unsigned long long*)" + buffer + " == " + std::to_string(first) + "ULL",
         "-ex",
         "run",
         "-ex",
         "gcore " + core,
         "-ex",
         "kill",
         "--args",
         VORNCONFIG,
         "addkey",
         "--address",
         "10.0.0.1"},
        root() + "/gdb.txt");
    std::ifstream in(core, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string said = run.output + vorn::test::read_file(root() + "/gdb.txt");
    // vornconfig ran to its end: the file was never read as the script meant.
    ASSERT_EQ(said.find("exited"), std::string::npos) << said;
    if (bytes.empty()) {
        GTEST_SKIP() << "gdb could not take a core of vornconfig here: " << said;
    }
    EXPECT_NE(bytes.find(control), std::string::npos) << "the core lacks ordinary memory";
    EXPECT_EQ(bytes.find(contents), std::string::npos) << "the key file is in a core";
}

} // namespace
