// vornconfig loads QMDXSC32 by name, calls one export and reports its result.
#include <algorithm>
#include <ctime>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include "dialog_script.h"
#include "keymgrd_fixture.h"
#include "tolvak32.h"
#include "vorn/packet_status_text.h"
#include "vorn/status_liveness.h"

namespace {

using vorn::test::run_program;

class Vornconfig : public vorn::test::KeymgrdTest {
protected:
    void script(const std::string& text) const { vorn::test::DialogScript(root()).set(text); }
};

// The session lives only inside this block, so it is gone before vornconfig runs; the cases then
// run in order against the password "right".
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
        {"type 1036 \"right\"\nkey Enter\n", "result=0\nLogged in to the key manager.\n", 0},
        {"key Escape\n", "result=1\nCancelled: not logged in.\n", 1},
        {"type 1036 \"wrong\"\nkey Enter\nanswer OK\nclose\n",
         "result=1\nCancelled: not logged in.\n", 1},
    };
    for (const auto& entry : cases) {
        script(entry.script);
        const auto run = run_program({VORNCONFIG, "login"});
        EXPECT_EQ(run.output, entry.out) << entry.script;
        EXPECT_EQ(run.status, entry.status) << entry.script;
    }
}

// With VORN_UI set to none no dialog can be shown, so the login fails at once with result -1 and
// exit status 2.
TEST_F(Vornconfig, WithoutAViewTheLoginFailsAtOnce) {
    setenv("VORN_UI", "none", 1);
    const auto run = run_program({VORNCONFIG, "login"});
    EXPECT_EQ(run.output, "result=-1\n");
    EXPECT_EQ(run.status, 2);
}

// Status 3 means the library could not be loaded; status 2 means it loaded and the login then
// failed for want of a view, which proves the library was found.
TEST_F(Vornconfig, FindsTheLibraryWhereItIsToldOrBesideItself) {
    setenv("VORN_UI", "none", 1);
    setenv("VORN_QMDXSC32", (root() + "/missing.so").c_str(), 1);
    EXPECT_EQ(run_program({VORNCONFIG, "login"}).status, 3);
    setenv("VORN_QMDXSC32", QMDXSC32_PATH, 1);
    EXPECT_EQ(run_program({VORNCONFIG, "login"}).status, 2);
    unsetenv("VORN_QMDXSC32");
    EXPECT_EQ(run_program({VORNCONFIG, "login"}).status, 2) << "../lib/libqmdxsc32.so beside it";
}

// Each malformed command line ends with status 64 and nothing on standard output.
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

// Yields the empty string when the file can't be read.
std::string error_text(const std::string& path) {
    return vorn::test::ScratchRoot::read_host(path).value_or("");
}

// The exit status tells a running vornd protecting everything, one with an address blocked,
// one that is not running (absent, stopped, ended, silent) and a status not to be read apart.
// While vornd does not run every address is shown blocked, and why.
TEST_F(Vornconfig, StatusTellsWhatIsProtectedAndWhenThePacketServiceIsNotRunning) {
    using vorn::packet::PacketStatus;
    const std::string file = root() + "/vornd.status";
    const std::string err = root() + "/err";
    // With no status file at all, vornconfig reports vornd as not running: exit 2, nothing on
    // standard output, and the missing file named on standard error.
    auto run = run_program({VORNCONFIG, "status", "--status", file}, err);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(error_text(err).find("vornd) is not running here (no " + file), std::string::npos);

    PacketStatus status{};
    status.interfaceName = "vorn0";
    status.engineRunning = true;
    status.hostKey = "8:0011";
    status.storeState = "the key manager is unlocked";
    status.peers = {{"1:192.0.2.7", "192.0.2.7", true, 0, 92, 180, "", "Office gateway"}};
    status.problems = {"address 192.0.2.9 is this host's own"};
    // A copy of the healthy status plus one unnamed peer, listed as "-" and blocked with its
    // reason on the next line.
    PacketStatus blocked = status;
    blocked.peers.push_back(
        {"", "192.0.2.8", false, 0, 0, 0, "removed; stays blocked until unblocked", ""});
    const std::string heading =
        "PEER                                ADDRESS         STATE         HANDSHAKE   "
        "RECEIVED    SENT        DESCRIPTION\n";
    const std::string protectedRow = "1:192.0.2.7                         192.0.2.7       "
                                     "protected     never       92          180         "
                                     "Office gateway\n";
    const std::string blockedRows = "-                                   192.0.2.8       "
                                    "blocked       never       0           0\n"
                                    "    blocked: removed; stays blocked until unblocked\n";
    // Protected, sent traffic that gets no answer: still protected, and said so.
    PacketStatus silent = status;
    silent.peers[0].noAnswer = true;
    const std::string silentRows =
        "1:192.0.2.7                         192.0.2.7       no answer     never       92      "
        "    180         Office gateway\n"
        "    no answer: traffic is sent, the last handshake is over 180 s old; still protected, "
        "nothing leaves in clear (has the peer moved? vornconfig move NSID:NODE A.B.C.D)\n";
    // When vornd is not running every peer is shown blocked, the otherwise protected one with the
    // reason "vornd is not running", followed by the rows of the blocked peer.
    const std::string notRunning =
        "vornd on vorn0: not running; the addresses below stay blocked\n" + heading +
        "1:192.0.2.7                         192.0.2.7       blocked       never       92      "
        "    180         Office gateway\n"
        "    blocked: vornd is not running\n" +
        blockedRows + "problem: address 192.0.2.9 is this host's own\n";
    const std::string running =
        "vornd on vorn0: engine running, key 8:0011; the key manager is unlocked\n" + heading;
    const struct {
        const char* what;
        const PacketStatus* written;
        PacketStatus::Service service;
        long long age;
        bool held; // vornd's lock held (by this test, as vornd would)
        int exit;
        std::string output;
        std::string told; // on standard error; nothing when empty
    } cases[] = {
        {"all protected", &status, PacketStatus::Service::running, 0, true, 0,
         running + protectedRow + "problem: address 192.0.2.9 is this host's own\n", ""},
        {"one blocked", &blocked, PacketStatus::Service::running, 0, true, 1,
         running + protectedRow + blockedRows + "problem: address 192.0.2.9 is this host's own\n",
         ""},
        {"no answer", &silent, PacketStatus::Service::running, 0, true, 0,
         running + silentRows + "problem: address 192.0.2.9 is this host's own\n", ""},
        {"stopped", &blocked, PacketStatus::Service::stopped, 0, false, 2, notRunning,
         "vornd is not running: it has stopped; traffic to its peers stays blocked"},
        // A second may tick between the write and the read: 100 s or a little more.
        {"stale", &blocked, PacketStatus::Service::running, 100, true, 2, notRunning,
         "it has not updated " + file + " for 10"},
        {"ended", &blocked, PacketStatus::Service::running, 0, false, 2, notRunning,
         "ended without a last word (nothing holds " + file + ".lock)"},
    };
    // The optional is destroyed at the end of each iteration, so a case with held false runs with
    // no StatusLiveness on the file.
    for (const auto& entry : cases) {
        std::optional<vorn::packet::StatusLiveness> liveness;
        if (entry.held) {
            liveness.emplace(file);
            ASSERT_TRUE(liveness->held()) << liveness->why();
        }
        PacketStatus written = *entry.written;
        written.service = entry.service;
        // The file is stamped age seconds in the past; for the stale case that is 100 s, and "for
        // 10" matches any of 100 to 109 if a second ticks between write and read.
        const auto now = static_cast<long long>(std::time(nullptr));
        std::ofstream(file) << vorn::packet::packet_status_text(written, now - entry.age);
        run = run_program({VORNCONFIG, "status", "--status", file}, err);
        EXPECT_EQ(run.status, entry.exit) << entry.what;
        EXPECT_EQ(run.output, entry.output) << entry.what;
        if (entry.told.empty()) {
            EXPECT_EQ(error_text(err), "") << entry.what;
        } else {
            EXPECT_NE(error_text(err).find(entry.told), std::string::npos)
                << entry.what << ": " << error_text(err);
        }
    }
    // A lone heading line is not a status that can be read apart: exit 3 and nothing shown.
    std::ofstream(file) << "vornd on vorn0: engine running\n";
    run = run_program({VORNCONFIG, "status", "--status", file}, err);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.output, "");
}

// A status where vornd would not write it is one line on standard error and exit 3, nothing
// of it shown; a believed one shows its control bytes escaped, never as they are.
TEST_F(Vornconfig, StatusBelievesNoPlantedFileAndEscapesWhatItShows) {
    using vorn::packet::PacketStatus;
    // Control bytes (ESC, BEL, CR, LF, DEL, 0x9b) are placed in nearly every field the status
    // prints, so each one's escaping is exercised.
    PacketStatus evil{};
    evil.service = PacketStatus::Service::running;
    evil.interfaceName = "vorn0\x1b]0;owned\x07";
    evil.engineRunning = true;
    evil.storeState = "unlocked\r\x1b[2K";
    evil.peers = {{"1:\x1b[32mgood", "192.0.2.7", true, 0, 0, 0, "", "a\nb\\c\x7f"},
                  {"1:b", "192.0.2.8", false, 0, 0, 0, "no\x1b[8m", ""}};
    evil.problems = {"x\x9b"
                     "31m"};
    const std::string text =
        vorn::packet::packet_status_text(evil, static_cast<long long>(std::time(nullptr)));
    const std::string open = root() + "/open";
    // chmod after mkdir because the umask can strip bits from the mode given to mkdir; the
    // directory must end up writable by others.
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string good = root() + "/vornd.status";
    std::ofstream(good) << text;
    std::ofstream(open + "/vornd.status") << text;
    const std::string link = root() + "/link.status";
    ASSERT_EQ(::symlink(good.c_str(), link.c_str()), 0);
    struct Planted {
        std::string file, why;
    };
    std::vector<Planted> planted = {
        {open + "/vornd.status", open + ": a directory writable by other users"},
        {link, link + ": a symbolic link"},
    };
    // Only root can chown a file to uid 65534, so the foreign-owner case runs only as root.
    if (::geteuid() == 0) {
        const std::string foreign = root() + "/foreign.status";
        std::ofstream(foreign) << text;
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        planted.push_back({foreign, foreign + ": owned by another user"});
    }
    const std::string err = root() + "/err";
    for (const Planted& entry : planted) {
        // The lock is held as vornd would hold it, so each file's refusal rests on where it lies
        // or who owns it.
        const vorn::packet::StatusLiveness liveness(entry.file);
        const auto run = run_program({VORNCONFIG, "status", "--status", entry.file}, err);
        EXPECT_EQ(run.status, 3) << entry.file;
        EXPECT_EQ(run.output, "") << entry.file;
        const std::string told = error_text(err);
        // The one newline is the last character: exactly one line.
        EXPECT_EQ(told.find('\n'), told.size() - 1) << told; // one line
        EXPECT_NE(told.find(entry.why), std::string::npos) << told;
        EXPECT_EQ(told.find("protected"), std::string::npos) << told;
        EXPECT_EQ(told.find('\x1b'), std::string::npos) << told;
    }

    const vorn::packet::StatusLiveness liveness(good);
    // Exit 1 because the second peer is not protected.
    const auto run = run_program({VORNCONFIG, "--raw", "status", "--status", good}, err);
    EXPECT_EQ(run.status, 1);
    // Every byte printed on either stream is a newline or at least 0x20, DEL excepted.
    for (const char c : run.output + error_text(err)) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (byte >= 0x20 && byte != 0x7f)) << static_cast<int>(byte);
    }
    // Escaped bytes appear as \xNN in lower-case hex with the backslash doubled: CR as \x0d, the
    // description's newline as \x0a, DEL as \x7f.
    for (const char* shown :
         {"vornd on vorn0\\x1b]0;owned\\x07: engine running", "unlocked\\x0d\\x1b[2K",
          "1:\\x1b[32mgood ", "a\\x0ab\\\\c\\x7f\n", "    blocked: no\\x1b[8m\n"}) {
        EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
    }
}

// The cases run in order and each depends on the password the one before it left: first, then
// second, still second after the cancel, then third.
TEST_F(Vornconfig, PasswdPrintsThePasswordsOnlyWhenAsked) {
    const struct {
        std::vector<std::string> arguments;
        const char* script;
        const char* out;
        int status;
    } cases[] = {
        {{VORNCONFIG, "passwd"},
         "type 1012 \"first\"\ntype 1013 \"first\"\nkey Enter\n",
         "result=0\nThe password is set; the key manager is unlocked.\n",
         0},
        {{VORNCONFIG, "passwd", "--change", "--print-passwords"},
         "type 1011 \"first\"\ntype 1012 \"second\"\ntype 1013 \"second\"\nkey Enter\n",
         "result=0\nnew_password=second\nold_password=first\nThe password is changed; the key "
         "manager is unlocked.\n",
         0},
        {{VORNCONFIG, "passwd", "--change"},
         "type 1011 \"second\"\nkey Escape\n",
         "result=1\nCancelled: the password was not changed.\n",
         1},
        {{VORNCONFIG, "passwd", "--print-passwords", "--change"},
         "type 1011 \"second\"\ntype 1012 \"third\"\ntype 1013 \"third\"\nkey Enter\n",
         "result=0\nnew_password=third\nold_password=second\nThe password is changed; the key "
         "manager is unlocked.\n",
         0},
    };
    // Passwords appear in the output only with --print-passwords, whichever side of --change it is
    // written on.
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
    // Types the description, feeds 257 mouse-random events, then clicks button 1 to create the
    // key.
    script("type 1028 \"office key\"\nmouse-random 257\nclick 1\n");
    const auto run = run_program({VORNCONFIG, "genkey"});
    EXPECT_EQ(run.status, 0);
    const std::string head = "result=0\nname=8:";
    ASSERT_EQ(run.output.rfind(head, 0), 0U) << run.output;
    // Two back from the end of head, so the extracted name keeps its "8:" prefix.
    const std::size_t at = head.size() - 2;
    const std::string name = run.output.substr(at, run.output.find('\n', at) - at);
    // 16 bytes in groups of four hex digits.
    EXPECT_EQ(name.size(), 2 + 32 + 7U) << name;
    EXPECT_EQ(run.output.substr(at + name.size()),
              "\ndescription=office key\nCreated the private key " + name + ".\n")
        << run.output;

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
    // Exactly 1024 upper-case hex digits follow "pool=", which starts 5 characters before them.
    EXPECT_EQ(asked.output.find_first_not_of("0123456789ABCDEF", pool + 5), pool + 5 + 1024)
        << asked.output;

    // Closing the dialog while random data is being gathered cancels it: result 1 and nothing
    // stored.
    script("mouse-random 300\nclose\n");
    const auto cancelled = run_program({VORNCONFIG, "genkey"});
    EXPECT_EQ(cancelled.output, "result=1\nCancelled: nothing was changed.\n");
    EXPECT_EQ(cancelled.status, 1);
}

// Before any password there is nothing to log in to: no dialog (it would call any password
// wrong), a failure that says so, and how to set one.
TEST_F(Vornconfig, LoginBeforeAnyPasswordSaysSoAndHowToSetOne) {
    script("type 1036 \"anything\"\nkey Enter\n");
    const std::string err = root() + "/err";
    const auto run = run_program({VORNCONFIG, "login"}, err);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "result=-1\n");
    EXPECT_EQ(error_text(err),
              "vornconfig: the key manager has no password yet, so there is nothing to log in "
              "to; not logged in\nvornconfig: set a password with vornconfig passwd, then try "
              "again\n");
    // The dialog script was never used: no "open " line in its text.
    EXPECT_EQ(vorn::test::DialogScript(root()).count("open "), 0);
}

// Every command that takes a name says what is wrong with a malformed one, and with a bad
// address, before its usage line; nothing runs.
TEST_F(Vornconfig, AMalformedNameOrAddressIsNamedWithWhatIsWrong) {
    const std::string err = root() + "/err";
    const struct {
        std::vector<std::string> arguments;
        const char* told;
    } cases[] = {
        {{"show", "gateway"}, "gateway is not an entry name: one is written NSID:NODE"},
        {{"export", "8:e335-5c38"},
         "8:e335-5c38: e335-5c38 has 8 hex digits (name space 8 "
         "takes 32 hex digits, with or without dashes)"},
        {{"remove", "8:e335zz38e335"}, "holds 'z', which is no hex digit"},
        {{"verify", "1:10.0.0"}, "1:10.0.0: 10.0.0 is not an IPv4 address written in full"},
        {{"show", "8:10.0.0.1"}, "only name space 1 names entries by address"},
        {{"show", "99:00"}, "name space 99 is not one entries are named in"},
        {{"export", "--nsid", "8", "--node", "e335"}, "--node e335: e335 has 4 hex digits"},
        {{"addkey", "--address", "10.0.0"},
         "--address 10.0.0: not an IPv4 address written in full"},
        {{"import", "--address", "300.1.1.1", "x.pem"},
         "--address 300.1.1.1: not an IPv4 address written in full"},
        {{"unblock", "10.1"}, "10.1: not an IPv4 address written in full"},
        {{"move", "8:e335-5c38", "10.0.0.2"}, "8:e335-5c38: e335-5c38 has 8 hex digits"},
    };
    // Each case's arguments follow the program path; every one must end with status 64, print
    // nothing on standard output, and name its fault before the usage line.
    for (const auto& entry : cases) {
        std::vector<std::string> arguments{VORNCONFIG};
        arguments.insert(arguments.end(), entry.arguments.begin(), entry.arguments.end());
        const auto run = run_program(arguments, err);
        EXPECT_EQ(run.status, 64) << entry.arguments[1];
        EXPECT_EQ(run.output, "") << entry.arguments[1];
        const std::string told = error_text(err);
        const auto at = told.find(entry.told);
        EXPECT_NE(at, std::string::npos) << told;
        EXPECT_LT(at, told.find("usage: vornconfig")) << "what is wrong comes first: " << told;
    }
}

// A key's name as list prints it (dashed) and as vornd's status prints it (plain) name the
// same entry for every command that takes a name.
TEST_F(Vornconfig, EveryCommandTakesAKeyNameWithAndWithoutDashes) {
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->passwordSet(0, "right", ""), KMI_OK);
    }
    script("type 1028 \"both forms\"\nmouse-random 257\nclick 1\n");
    const auto made = run_program({VORNCONFIG, "genkey"});
    ASSERT_EQ(made.status, 0);
    const auto at = made.output.find("name=8:");
    ASSERT_NE(at, std::string::npos) << made.output;
    // Skips the 5 characters of "name=" so that the name keeps "8:" and ends before the newline.
    const std::string dashed = made.output.substr(at + 5, made.output.find('\n', at) - at - 5);
    ASSERT_NE(dashed.find('-'), std::string::npos) << dashed;
    std::string plain = dashed;
    plain.erase(std::remove(plain.begin(), plain.end(), '-'), plain.end());
    for (const std::string& name : {dashed, plain}) {
        EXPECT_EQ(run_program({VORNCONFIG, "export", name}).output.rfind("-----BEGIN", 0), 0U)
            << name;
        // --node takes only the node, so the "8:" is dropped.
        EXPECT_EQ(run_program({VORNCONFIG, "export", "--nsid", "8", "--node", name.substr(2)})
                      .output.rfind("-----BEGIN", 0),
                  0U)
            << name;
        script("key Escape\n");
        EXPECT_EQ(run_program({VORNCONFIG, "show", name}).status, 0) << name; // closed
        EXPECT_NE(vorn::test::DialogScript(root()).text().find(
                      "open dialog 132 title=\"Private Key Information\""),
                  std::string::npos)
            << name << ": the stored key is shown";
        // verify knows the entry: it is no certificate, and says so by the name it was given.
        const std::string err = root() + "/err";
        // verify finds the entry under either form but refuses it, exit 2, naming it as it was
        // given.
        EXPECT_EQ(run_program({VORNCONFIG, "verify", name}, err).status, 2) << name;
        EXPECT_NE(error_text(err).find("no certificate is stored as " + name), std::string::npos);
    }
    // Removed under the plain form; the empty listing afterwards shows both forms named the one
    // entry.
    EXPECT_EQ(run_program({VORNCONFIG, "remove", plain, "--yes"}).status, 0);
    EXPECT_EQ(run_program({VORNCONFIG, "list"}).output, "");
}

} // namespace
