// vornconfig and what the key manager stores: list, show without --attr, the menu's
// certificate choice and its password entry, the message when no key manager answers.
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "keymgrd_fixture.h"
#include "tolvak32.h"

namespace {

using vorn::test::ProgramRun;
using vorn::test::run_program;

// Standard output and error together, with standard input from text.
ProgramRun run_shell(const std::string& command, const std::string& input = "") {
    // The input reaches sh as its first positional argument ("sh" fills $0) and printf writes it
    // unaltered into the command's standard input, so no quoting of the input is needed; with
    // empty input the command reads end of file at once.
    return run_program({"/bin/sh", "-c", "printf '%s' \"$1\" | " + command + " 2>&1", "sh", input});
}

// Each test talks to the fixture's keymgrd, reached through root() and socket_path(), and drives
// vornconfig's dialogs through a script file.
class VornconfigStore : public vorn::test::KeymgrdTest {
protected:
    // Each call replaces the script file and both variables (setenv overwrites), and every
    // vornconfig started after it inherits them; the transcript goes to a fixed file beside the
    // script.
    void script(const std::string& text) {
        std::ofstream(root() + "/script") << text;
        setenv("VORN_UI", ("script:" + root() + "/script").c_str(), 1);
        setenv("VORN_UI_TRANSCRIPT", (root() + "/transcript").c_str(), 1);
    }

    // Yields the empty string when no transcript was written, since a stream that failed to open
    // gives an empty range; the locked test relies on this.
    std::string transcript() const {
        std::ifstream in(root() + "/transcript");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Expects no password to be set yet, since the old password passed is empty; afterwards the
    // key manager holds "secret" and this client is logged in.
    static void unlock() {
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli client(20, os);
        ASSERT_EQ(client.passwordSet(0, "secret", ""), KMI_OK);
        ASSERT_EQ(client.login(0, "secret"), KMI_OK);
    }

    static void store(const char* name, const char* value) {
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli client(20, os);
        vorn_name_t record{};
        record.nsid = 1;
        record.node.length = 4;
        std::memcpy(record.node.bytes, "\xc0\xa8\x01\x01", 4);
        Xstring nameText(name);
        Xstring valueText(value);
        vorn_attrib attribute(VORN_ATTR_TEXT, nameText, valueText);
        vorn_attrib* pointer = &attribute;
        ASSERT_EQ(client.certEdit(record, &pointer), KMI_OK);
    }

    // The same entry that store() writes, named by kind, name space and node in hex.
    const std::string m_show = std::string(VORNCONFIG) + " show --kind 1 --nsid 1 --node c0a80101";
};

TEST_F(VornconfigStore, ListAndShowRoundTripThroughTheKeyManager) {
    unlock();
    ProgramRun listed = run_program({VORNCONFIG, "list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.output, "");

    // Nothing stored yet: the dialog starts empty and stores what is typed.
    script("type 1018 \"Office \\\"gateway\\\"\"\nkey Enter\n");
    // Nothing has been stored yet, so the dialog opens empty and Enter saves the typed description
    // with its escaped quotes.
    ProgramRun shown = run_shell(m_show);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.output, "result=0\nSaved the description of 1:192.168.1.1.\n");
    store("A", "");
    store("B", "2");
    listed = run_program({VORNCONFIG, "list"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.output,
              "attributes name=1:192.168.1.1 description=\"Office \\\"gateway\\\"\"\n"
              "  attribute name=\"DESCRIPTION\" value=\"Office \\\"gateway\\\"\"\n"
              "  attribute name=\"A\" value=\"\"\n"
              "  attribute name=\"B\" value=\"2\"\n");

    // Shown again: every stored pair, and the stored description in its field.
    script("dump\nkey Escape\n");
    shown = run_shell(m_show);
    EXPECT_EQ(shown.output, "result=0\nClosed: nothing was changed.\n");
    const std::string seen = transcript();
    // Only A and B appear as rows (rows=2); the stored DESCRIPTION is shown in edit field 1018
    // instead.
    EXPECT_NE(seen.find("rows=2 row0=\"A|\" row1=\"B|2\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("state 1018 class=edit text=\"Office \\\"gateway\\\"\""), std::string::npos)
        << seen;
}

// Without a password, and with one but locked: each says what to do first.
TEST_F(VornconfigStore, WhileLockedListAndShowSaySoAndOpenNoDialog) {
    script("dump\nkey Escape\n");
    // The pass without a password must come first, because the second pass sets one and then
    // locks.
    for (const bool passwordSet : {false, true}) {
        if (passwordSet) {
            kmi_osT_ os{{-1, 0, 0}};
            keymgr_cli client(20, os);
            ASSERT_EQ(client.passwordSet(0, "secret", ""), KMI_OK);
            ASSERT_EQ(client.lock(), KMI_OK);
        }
        const char* told = passwordSet ? "the key manager is locked; log in first"
                                       : "the key manager has no password yet; set one first";
        for (const std::string& command : {std::string(VORNCONFIG) + " list", m_show}) {
            SCOPED_TRACE(command);
            ProgramRun run = run_shell(command);
            EXPECT_EQ(run.status, 2);
            EXPECT_NE(run.output.find(told), std::string::npos) << run.output;
        }
    }
    // The script asks for a dump, yet the transcript stays empty across all four runs, so none of
    // them opened a dialog.
    EXPECT_EQ(transcript(), "") << "no dialog opened";
}

TEST_F(VornconfigStore, WithoutAKeyManagerItSaysSoNamingTheSocketBeforeTheDialog) {
    // With the fixture's keymgrd stopped, nothing answers on socket_path().
    ASSERT_TRUE(keymgrd().stop());
    script("key Escape\n");
    ProgramRun login = run_shell(std::string(VORNCONFIG) + " login");
    const std::string told = "vornconfig: the key manager does not answer at " + socket_path();
    // rfind at position 0 checks that the output starts with the message, that is, before anything
    // the dialog prints.
    EXPECT_EQ(login.output.rfind(told, 0), 0u) << login.output;
    // Cancelled because nothing answered: a failure, not a choice.
    EXPECT_NE(login.output.find("result=-1"), std::string::npos) << login.output;
    EXPECT_NE(login.output.find("; not logged in"), std::string::npos) << login.output;
    EXPECT_EQ(login.status, 2);
    ProgramRun listed = run_shell(std::string(VORNCONFIG) + " list");
    EXPECT_EQ(listed.status, 2);
    EXPECT_EQ(listed.output.rfind(told, 0), 0u) << listed.output;
}

TEST_F(VornconfigStore, MenuOffersSetOrChangeByWhetherAPasswordIsSet) {
    // With no dialog view, the menu is read from standard input; the test only looks at which form
    // of item 2 is offered before and after a password exists.
    setenv("VORN_UI", "none", 1);
    ProgramRun first = run_shell(VORNCONFIG, "99\n");
    EXPECT_NE(first.output.find("2) passwd\n"), std::string::npos) << first.output;
    unlock();
    ProgramRun then = run_shell(VORNCONFIG, "99\n");
    EXPECT_NE(then.output.find("2) passwd --change\n"), std::string::npos) << then.output;
}

TEST_F(VornconfigStore, MenuOffersAStoredCertificateAndShowsItsDescription) {
    unlock();
    store("DESCRIPTION", "Office gateway");
    script("dump\nkey Escape\n");
    // Choice 6, then 1: the first stored entry is offered with its description, and choosing it
    // opens the dialog with that description in field 1018.
    ProgramRun run = run_shell(VORNCONFIG, "6\n1\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("1) attributes 1:192.168.1.1 Office gateway\nEntry: "),
              std::string::npos)
        << run.output;
    EXPECT_NE(transcript().find("state 1018 class=edit text=\"Office gateway\""), std::string::npos)
        << transcript();
}

TEST_F(VornconfigStore, CoreFilesAreOffAndNoDumpWhileItRuns) {
    // The menu waits for its choice on standard input, a pipe held open here.
    int input[2];
    int output[2];
    // O_CLOEXEC keeps the unused pipe ends out of the executed program; dup2 clears the flag on
    // the copies placed at standard input and output.
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        execl(VORNCONFIG, VORNCONFIG, static_cast<char*>(nullptr));
        // Reached only if execl fails.
        _exit(127);
    }
    // The parent drops the child's ends so that reads see end of file once the child exits and the
    // child sees end of file when input[1] closes.
    close(input[0]);
    close(output[1]);
    std::string prompt;
    char buffer[256];
    // Waits for the menu's prompt, so that the limits and /proc are read while vornconfig is still
    // running; a read at end of file or in error stops the wait.
    while (prompt.find("Choice: ") == std::string::npos) {
        ssize_t got = read(output[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        prompt.append(buffer, static_cast<std::size_t>(got));
    }
    // /proc/PID/limits is read while the child blocks on its choice; only the "Max core file size"
    // line is kept.
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    std::string core;
    while (std::getline(limits, line)) {
        if (line.rfind("Max core file size", 0) == 0) {
            core = line;
        }
    }
    // A process that is not dumpable has its /proc entries owned by root.
    struct stat memory {};
    bool inspected = stat(("/proc/" + std::to_string(pid) + "/mem").c_str(), &memory) == 0;
    // Closing the input pipe gives the menu end of file so it exits, and waitpid reaps it.
    close(input[1]);
    close(output[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_NE(prompt.find("Choice: "), std::string::npos) << prompt;
    // Matches a limit column reading 0, the core file limit set while the program runs.
    EXPECT_NE(core.find(" 0  "), std::string::npos) << core;
    if (geteuid() == 0) {
        GTEST_SKIP() << "as root every process's /proc entries belong to root; the "
                        "not-dumpable mark shows only for another user";
    }
    EXPECT_TRUE(inspected);
    EXPECT_EQ(memory.st_uid, 0u);
}

} // namespace
