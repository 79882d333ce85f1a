// vornconfig's menu on a real terminal, built from what the key manager holds: whether a
// password is set, the stored certificates to choose from, a key manager that is away.
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>

#include <sys/stat.h>

#include "many_entries.h"
#include "openssl_files.h"
#include "terminal_fixture.h"
#include "tolvak32.h"
#include "vorn/packet_status_text.h"
#include "vorn/status_liveness.h"

namespace {

class VornconfigMenu : public vorn::test::TerminalTest {
protected:
    static void unlock_and_store(const char* description) {
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli client(20, os);
        ASSERT_EQ(client.passwordSet(0, "secret", ""), KMI_OK);
        ASSERT_EQ(client.login(0, "secret"), KMI_OK);
        vorn_name_t record{};
        record.nsid = 1;
        record.node.length = 4;
        std::memcpy(record.node.bytes, "\xc0\xa8\x01\x01", 4);
        Xstring name("DESCRIPTION");
        Xstring value(description);
        vorn_attrib attribute(VORN_ATTR_TEXT, name, value);
        vorn_attrib* pointer = &attribute;
        ASSERT_EQ(client.certEdit(record, &pointer), KMI_OK);
    }
};

TEST_F(VornconfigMenu, SaysWhetherAPasswordIsSetAndOffersSetOrChange) {
    start("");
    ASSERT_TRUE(pane().wait_for("Key manager: no password set yet")) << pane().screen();
    EXPECT_TRUE(pane().wait_for("2  Set the password (first use)"));
    EXPECT_EQ(pane().screen().find("Change the password"), std::string::npos);
    set_password("secret");
    // Any key redraws the menu from the key manager's state; the first password logs in.
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Key manager: password set, unlocked")) << pane().screen();
    EXPECT_TRUE(pane().wait_for("2  Change the password"));
    EXPECT_EQ(pane().screen().find("Set the password (first use)"), std::string::npos);
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

TEST_F(VornconfigMenu, OffersTheStoredCertificatesAndShowsTheChosenOnesDescription) {
    unlock_and_store("Office gateway");
    start("");
    ASSERT_TRUE(pane().wait_for("PC-VORN configuration"));
    pane().literal("6");
    ASSERT_TRUE(pane().wait_for("1  attributes  1:192.168.1.1  \"Office gateway\""))
        << pane().screen();
    pane().literal("1");
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Public Certificate Information")) << pane().screen();
    EXPECT_TRUE(pane().wait_for("[Office gateway")) << pane().screen();
    pane().keys({"Escape"});
    ASSERT_TRUE(pane().wait_for("Closed: nothing was changed.")) << pane().screen();
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

TEST_F(VornconfigMenu, MarksACertificateThatIsNotTrustedWithASignAndAWord) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    ASSERT_TRUE(vorn::test::make_certificate(root(), "self", "/CN=10.7.0.5", {"-days", "30"}));
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    ASSERT_EQ(client.passwordSet(0, "secret", ""), KMI_OK);
    kmi_addition addition;
    addition.data = vorn::test::read_file(root() + "/self.pem");
    addition.nsid = 1;
    addition.description = "gw";
    kmi_added added;
    ASSERT_EQ(client.entryAdd(addition, added), KMI_OK) << added.message;
    start("");
    ASSERT_TRUE(pane().wait_for("PC-VORN configuration"));
    pane().literal("6");
    EXPECT_TRUE(pane().wait_for("1  certificate  1:10.7.0.5  \"gw\"  [!] self-signed"))
        << pane().screen();
    pane().keys({"Escape"});
    ASSERT_TRUE(pane().wait_gone("Entry:")) << pane().screen();
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

// What the key manager keeps of a certificate is UTF-8, drawn as it is: a subject's
// character that code page 1252 cannot hold shows, not a "?".
TEST_F(VornconfigMenu, DrawsTheKeyManagersUtf8AsItCame) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    ASSERT_TRUE(vorn::test::make_certificate(root(), "omega", "/CN=\xCE\xA9mega gateway",
                                             {"-utf8", "-addext", "subjectAltName=IP:10.7.0.9"}));
    set_password("secret");
    kmi_addition addition;
    addition.data = vorn::test::read_file(root() + "/omega.pem");
    addition.nsid = 1;
    kmi_added added;
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->entryAdd(addition, added), KMI_OK) << added.message;
    }
    start("");
    ASSERT_TRUE(pane().wait_for("PC-VORN configuration"));
    pane().literal("7");
    ASSERT_TRUE(pane().wait_for("\xCE\xA9mega gateway")) << pane().screen();
    EXPECT_EQ(pane().screen().find("?mega"), std::string::npos) << pane().screen();
    pane().literal("q"); // the list is longer than the page: paged first
    ASSERT_TRUE(pane().wait_for("Choose 1-9, m, l or s:")) << pane().screen();
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

// A description is code-page text (1252 here): the list shows it once as its characters,
// never converted a second time.
TEST_F(VornconfigMenu, ListsACodePageDescriptionAsItsCharacters) {
    unlock_and_store("B\xFCro");
    start("");
    ASSERT_TRUE(pane().wait_for("PC-VORN configuration"));
    pane().literal("7");
    ASSERT_TRUE(pane().wait_for("description=\"B\xC3\xBCro\"")) << pane().screen();
    EXPECT_EQ(pane().screen().find("B\xC3\x83"), std::string::npos) << pane().screen();
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

// m asks for an entry and its new address; an entry that is no peer's public value is
// refused in one line, and Enter changes nothing.
TEST_F(VornconfigMenu, ChangesAPeersAddressAfterAskingForIt) {
    unlock_and_store("Office gateway");
    start("");
    ASSERT_TRUE(pane().wait_for("m  Change a peer's address"));
    for (const char* typed : {"", "192.0.2.77"}) {
        pane().literal("m");
        ASSERT_TRUE(pane().wait_for("1  attributes  1:192.168.1.1")) << pane().screen();
        pane().literal("1");
        pane().keys({"Enter"});
        ASSERT_TRUE(pane().wait_for("New address (Enter: none):")) << pane().screen();
        pane().literal(typed);
        pane().keys({"Enter"});
        ASSERT_TRUE(pane().wait_for(*typed == '\0'
                                        ? "Nothing was changed."
                                        : "1:192.168.1.1 holds attributes only, not a peer's "
                                          "public value; nothing changed"))
            << pane().screen();
    }
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

TEST_F(VornconfigMenu, RemovesAnEntryOnlyAfterAYes) {
    unlock_and_store("Office gateway");
    start("");
    ASSERT_TRUE(pane().wait_for("9  Remove a key or certificate"));
    for (const char* answer : {"no", "yes"}) {
        pane().literal("9");
        ASSERT_TRUE(pane().wait_for("1  attributes  1:192.168.1.1")) << pane().screen();
        pane().literal("1");
        pane().keys({"Enter"});
        ASSERT_TRUE(pane().wait_for("Remove 1:192.168.1.1 for good?")) << pane().screen();
        ASSERT_TRUE(pane().wait_for("Traffic to 192.168.1.1 stays blocked until you unblock it "
                                    "(choice s)."))
            << pane().screen();
        EXPECT_EQ(pane().screen().find("vornconfig unblock"), std::string::npos)
            << "the menu offers its own way:\n"
            << pane().screen();
        pane().literal(answer);
        pane().keys({"Enter"});
        ASSERT_TRUE(pane().wait_for(answer == std::string("no")
                                        ? "Cancelled: nothing was removed."
                                        : "Removed 1:192.168.1.1; traffic to 192.168.1.1"))
            << pane().screen();
    }
    std::vector<kmi_certificate> stored;
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->certList(stored), KMI_OK);
    }
    EXPECT_TRUE(stored.empty());
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

// A list longer or wider than the page leaves is paged through first, every line whole:
// the last entry's long attribute shows to its end.
TEST_F(VornconfigMenu, ALongListIsPagedWithEveryLineWhole) {
    unlock_and_store("Office gateway");
    const std::string fingerprint = [] {
        std::string text;
        for (int i = 0; i < 32; ++i) {
            text += (i ? ":" : "") + std::string("a") + std::to_string(i % 10);
        }
        return text + ":END";
    }();
    {
        vorn::test::KeymgrSession client;
        for (std::uint8_t host = 1; host <= 8; ++host) {
            vorn_name_t record{};
            record.nsid = 1;
            record.node.length = 4;
            const std::uint8_t address[4] = {10, 0, 0, host};
            std::memcpy(record.node.bytes, address, 4);
            Xstring name("FINGERPRINT");
            Xstring value(host == 8 ? fingerprint.c_str() : "short");
            vorn_attrib attribute(VORN_ATTR_TEXT, name, value);
            vorn_attrib* pointer = &attribute;
            ASSERT_EQ(client->certEdit(record, &pointer), KMI_OK);
        }
    }
    start("");
    ASSERT_TRUE(pane().wait_for("7  List the stored keys and certificates"));
    pane().literal("7");
    ASSERT_TRUE(pane().wait_for("-- lines 1-")) << pane().screen();
    EXPECT_TRUE(pane().wait_for("a1:END")) << pane().screen();
    pane().literal("q");
    ASSERT_TRUE(pane().wait_for("Choose 1-9, m, l or s:")) << pane().screen();
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

// A store of thousands lists a page at a time: the first screen shows before the rest is
// fetched, paging on fetches the next page, and End reaches the last entry.
TEST_F(VornconfigMenu, AStoreOfThousandsIsListedAPageAtATime) {
    constexpr int kEntries = 3000; // two lines each: the entry and its description
    set_password("secret");
    ASSERT_TRUE(vorn::test::store_many_entries(kEntries));
    start("");
    ASSERT_TRUE(pane().wait_for("7  List the stored keys and certificates"));
    pane().literal("7");
    ASSERT_TRUE(pane().wait_for("attributes name=1:10.0.0.1 description=\"peer 1\""))
        << pane().screen();
    const std::regex fetched("of ([0-9]+) so far");
    std::smatch count;
    std::string screen = pane().screen();
    ASSERT_TRUE(std::regex_search(screen, count, fetched)) << screen;
    const int first = std::stoi(count[1]);
    EXPECT_LT(first, 2 * kEntries) << screen;
    // Forward past what the first page brought fetches the next one.
    const int rows = kRows - 2;
    for (int shown = rows; shown < first + rows; shown += rows) {
        pane().literal(" ");
    }
    ASSERT_TRUE(vorn::test::wait_until(
        [&] {
            screen = pane().screen();
            return std::regex_search(screen, count, fetched) && std::stoi(count[1]) > first;
        },
        "the next page"))
        << screen;
    pane().keys({"End"});
    const std::string last = "name=1:10.0." + std::to_string(kEntries >> 8) + "." +
                             std::to_string(kEntries & 0xff) + " description=\"peer " +
                             std::to_string(kEntries) + "\"";
    ASSERT_TRUE(pane().wait_for(last)) << pane().screen();
    EXPECT_TRUE(pane().wait_for("of " + std::to_string(2 * kEntries) + "  b: back"))
        << pane().screen();
    pane().literal("q");
    ASSERT_TRUE(pane().wait_for("Choose 1-9, m, l or s:")) << pane().screen();
    // The chooser fetches on to a number typed beyond its first page.
    pane().literal("9");
    ASSERT_TRUE(pane().wait_for("so far")) << pane().screen();
    pane().literal("q");
    ASSERT_TRUE(pane().wait_for("Entry:")) << pane().screen();
    pane().literal(std::to_string(kEntries));
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Remove 1:10.0." + std::to_string(kEntries >> 8) + "." +
                                std::to_string(kEntries & 0xff) + " for good?"))
        << pane().screen();
    pane().keys({"Escape"});
    ASSERT_TRUE(pane().wait_for("Cancelled: nothing was removed.")) << pane().screen();
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

// The packet service's peers as vornd last wrote them (a status file planted here), and
// one clear line when vornd is absent, stopped, ended or no longer writing (every address
// then shown blocked), or when its status is not to be believed (nothing of it shown).
// While a running vornd blocks an address, the screen offers to unblock one and says why
// not for one it does not block.
TEST_F(VornconfigMenu, ShowsThePacketServicesPeersOrWhyItIsNotRunning) {
    using vorn::packet::PacketStatus;
    const auto now = static_cast<long long>(std::time(nullptr));
    PacketStatus running{};
    running.service = PacketStatus::Service::running;
    running.interfaceName = "vorn0";
    running.hostKey = "8:0a0b";
    running.storeState = "key manager unlocked";
    running.engineRunning = true;
    running.peers = {{"1:10.7.0.2", "10.7.0.2", true, now - 5, 1234, 5678, "", "Gateway"},
                     {"1:10.7.0.3", "10.7.0.3", false, 0, 0, 0, "issuer\x1b[2J unknown", ""}};
    PacketStatus stopped = running;
    stopped.service = PacketStatus::Service::stopped;
    enum class Lock { none, held, left };
    struct Case {
        const char* what;
        const PacketStatus* status; // null: no status file
        long long writtenAgo;
        Lock lock;
        std::string directory; // where the status is; the test's root when empty
        std::vector<std::string> shown;
    };
    const std::string open = root() + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string file = root() + "/vornd.status";
    const std::vector<Case> cases = {
        {"running",
         &running,
         0,
         Lock::held,
         "",
         {"vornd on vorn0: engine running, key 8:0a0b; key manager unlocked",
          "1:10.7.0.2                          10.7.0.2        protected     ", "1234        5678",
          "Gateway", "10.7.0.3        blocked       never", "    blocked: issuer\\x1b[2J unknown"}},
        {"stopped",
         &stopped,
         0,
         Lock::left,
         "",
         {"vornd is not running: it has stopped; traffic to its peers stays blocked",
          "10.7.0.2        blocked", "    blocked: vornd is not running"}},
        {"stale",
         &running,
         120,
         Lock::held,
         "",
         {"vornd is not running: it has not updated " + file + " for 1",
          "10.7.0.2        blocked"}},
        {"ended",
         &running,
         0,
         Lock::left,
         "",
         {"vornd is not running: it ended without a last word", "10.7.0.2        blocked"}},
        {"absent",
         nullptr,
         0,
         Lock::none,
         "",
         {"the packet service (vornd) is not running here (no " + file + ")"}},
        {"where others may write",
         &running,
         0,
         Lock::held,
         open,
         {"the packet status is not shown, nothing in it is believed (" + open}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string status = (c.directory.empty() ? root() : c.directory) + "/vornd.status";
        std::filesystem::remove(status);
        std::filesystem::remove(status + ".lock");
        std::filesystem::remove(root() + "/status.txt");
        std::optional<vorn::packet::StatusLiveness> liveness;
        if (c.lock != Lock::none) {
            liveness.emplace(status);
            if (c.lock == Lock::left) {
                liveness.reset();
            }
        }
        if (c.status) {
            vorn::test::write_file(status,
                                   vorn::packet::packet_status_text(*c.status, now - c.writtenAgo));
        }
        start_program("env VORN_PACKET_STATUS=" + status + " " VORNCONFIG, "");
        ASSERT_TRUE(pane().wait_for("s  Show what the packet service protects")) << pane().screen();
        pane().literal("s");
        for (const std::string& line : c.shown) {
            EXPECT_TRUE(pane().wait_for(line)) << line << "\n" << pane().screen();
        }
        // Only a running vornd is asked to unblock.
        if (c.status == &running && c.writtenAgo == 0 && c.lock == Lock::held &&
            c.directory.empty()) {
            ASSERT_TRUE(pane().wait_for("Address to unblock (Enter: none):")) << pane().screen();
            pane().literal("10.7.0.9");
            pane().keys({"Enter"});
            EXPECT_TRUE(pane().wait_for("10.7.0.9 is not blocked; nothing to unblock"))
                << pane().screen();
        }
        if (!c.directory.empty()) {
            EXPECT_EQ(pane().screen().find("protected"), std::string::npos) << pane().screen();
        }
        // A status taller than the page is paged through first.
        if (pane().screen().find("q: menu --") != std::string::npos) {
            pane().literal("q");
            ASSERT_TRUE(pane().wait_for("Choose ")) << pane().screen();
        }
        pane().literal("q");
        EXPECT_EQ(finish(), 0);
    }
}

// remove on a terminal asks first; only a typed yes removes the entry.
TEST_F(VornconfigMenu, RemoveOnATerminalAsksFirst) {
    unlock_and_store("Office gateway");
    for (const char* answer : {"no", "yes"}) {
        std::filesystem::remove(root() + "/status.txt");
        start("remove 1:192.168.1.1");
        ASSERT_TRUE(pane().wait_for("Remove 1:192.168.1.1 for good? It cannot be brought back."))
            << pane().screen();
        ASSERT_TRUE(pane().wait_for("Traffic to 192.168.1.1 stays blocked until you run"))
            << pane().screen();
        ASSERT_TRUE(pane().wait_for("(yes/no):")) << pane().screen();
        pane().literal(answer);
        pane().keys({"Enter"});
        const bool yes = answer == std::string("yes");
        EXPECT_EQ(finish(), yes ? 0 : 1) << pane().screen();
        EXPECT_EQ(output(), yes ? "Removed 1:192.168.1.1; traffic to 192.168.1.1 stays blocked "
                                  "until you run vornconfig unblock 192.168.1.1.\n"
                                : "Cancelled: nothing was removed.\n");
        std::vector<kmi_certificate> stored;
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->certList(stored), KMI_OK);
        EXPECT_EQ(stored.size(), yes ? 0U : 1U);
    }
}

TEST_F(VornconfigMenu, SaysWhenTheKeyManagerIsAwayAndWhenItIsLocked) {
    set_password("secret");
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->lock(), KMI_OK);
    }
    start("");
    ASSERT_TRUE(pane().wait_for("Key manager: password set, locked"));
    // Locked: the menu offers to log in rather than naming a command; a no leaves it so.
    pane().literal("6");
    ASSERT_TRUE(pane().wait_for("The key manager is locked.")) << pane().screen();
    ASSERT_TRUE(pane().wait_for("Log in now? (yes/no):")) << pane().screen();
    pane().literal("no");
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("The key manager is locked: nothing was done.")) << pane().screen();
    EXPECT_EQ(pane().screen().find("vornconfig login"), std::string::npos) << pane().screen();
    ASSERT_TRUE(keymgrd().stop());
    pane().literal("6");
    ASSERT_TRUE(pane().wait_for("Key manager: not answering at " + socket_path()))
        << pane().screen();
    EXPECT_TRUE(pane().wait_for("The key manager does not answer at " + socket_path()));
    // Whether a password is set is not known now: the menu offers no first password.
    EXPECT_TRUE(pane().wait_for("2  Set or change the password")) << pane().screen();
    EXPECT_EQ(pane().screen().find("first use"), std::string::npos) << pane().screen();
    // A login then is not a wrong password: no dialog opens, the result says once that the
    // key manager is away.
    pane().literal("1");
    ASSERT_TRUE(pane().wait_for("; not logged in.")) << pane().screen();
    const std::string screen = pane().screen();
    const std::string told = "The key manager does not answer at " + socket_path();
    const auto at = screen.find(told);
    EXPECT_NE(at, std::string::npos) << screen;
    EXPECT_EQ(screen.find(told, at + 1), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Enter your PC-VORN password."), std::string::npos) << screen;
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

// Each result ends in a sentence of what happened, never a number: a first password set
// from a login the menu offered it for, a lock, a login, a cancelled login.
TEST_F(VornconfigMenu, EveryResultIsASentenceAndALoginWithoutAPasswordOffersOne) {
    start("");
    ASSERT_TRUE(pane().wait_for("2  Set the password (first use)")) << pane().screen();
    pane().literal("1");
    ASSERT_TRUE(pane().wait_for("The key manager has no password yet.")) << pane().screen();
    ASSERT_TRUE(pane().wait_for("Set one now? (yes/no):")) << pane().screen();
    EXPECT_EQ(pane().screen().find("incorrect"), std::string::npos) << pane().screen();
    pane().literal("yes");
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Confirm Password:")) << pane().screen();
    pane().literal("alpha1");
    pane().keys({"Tab"});
    pane().literal("alpha1");
    pane().keys({"Enter"});
    const struct {
        const char* key; // typed at the menu; then the dialog's keys, if any
        std::vector<std::string> dialog;
        const char* said;
    } steps[] = {
        {nullptr, {}, "The password is set; the key manager is unlocked."},
        {"l", {}, "The key manager is locked."},
        {"1", {"alpha1", "Enter"}, "Logged in to the key manager."},
        {"1", {"Escape"}, "Cancelled: not logged in."},
    };
    for (const auto& step : steps) {
        if (step.key) {
            pane().literal(step.key);
        }
        for (const std::string& key : step.dialog) {
            ASSERT_TRUE(pane().wait_for("Enter your PC-VORN password.")) << pane().screen();
            key == "Enter" || key == "Escape" ? pane().keys({key}) : pane().literal(key);
        }
        ASSERT_TRUE(pane().wait_for(step.said)) << step.said << "\n" << pane().screen();
        EXPECT_EQ(pane().screen().find("result="), std::string::npos) << pane().screen();
    }
    EXPECT_TRUE(pane().wait_for("2  Change the password")) << pane().screen();
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

// Work refused while the key manager is locked offers a login then and there, and goes on.
TEST_F(VornconfigMenu, LockedWorkOffersALoginAndGoesOn) {
    unlock_and_store("Office gateway");
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->lock(), KMI_OK);
    }
    start("");
    ASSERT_TRUE(pane().wait_for("Key manager: password set, locked")) << pane().screen();
    pane().literal("7");
    ASSERT_TRUE(pane().wait_for("Log in now? (yes/no):")) << pane().screen();
    pane().literal("y");
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Enter your PC-VORN password.")) << pane().screen();
    pane().literal("secret");
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("attributes name=1:192.168.1.1 description=\"Office gateway\""))
        << pane().screen();
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

// An export over a file that is there asks before it overwrites; no keeps the file.
TEST_F(VornconfigMenu, AnExportOverAFileThatIsThereAsksFirst) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    ASSERT_TRUE(vorn::test::make_certificate(root(), "gw", "/CN=10.7.0.5", {"-days", "30"}));
    set_password("secret");
    kmi_addition addition;
    addition.data = vorn::test::read_file(root() + "/gw.pem");
    addition.nsid = 1;
    kmi_added added;
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->entryAdd(addition, added), KMI_OK) << added.message;
    }
    const std::string file = root() + "/there.pem";
    vorn::test::write_file(file, "kept");
    start("");
    for (const char* answer : {"no", "yes"}) {
        ASSERT_TRUE(pane().wait_for("8  Export")) << pane().screen();
        pane().literal("8");
        ASSERT_TRUE(pane().wait_for("1  certificate  1:10.7.0.5")) << pane().screen();
        pane().literal("1");
        pane().keys({"Enter"});
        ASSERT_TRUE(pane().wait_for("File:")) << pane().screen();
        pane().literal(file);
        pane().keys({"Enter"});
        ASSERT_TRUE(pane().wait_for("exists already.")) << pane().screen();
        ASSERT_TRUE(pane().wait_for("Overwrite it? (yes/no):")) << pane().screen();
        EXPECT_EQ(pane().screen().find("--force"), std::string::npos) << pane().screen();
        pane().literal(answer);
        pane().keys({"Enter"});
        const bool yes = answer == std::string("yes");
        ASSERT_TRUE(pane().wait_for(yes ? "Exported 1:10.7.0.5 to " + file + "."
                                        : std::string("Cancelled: nothing was exported")))
            << pane().screen();
        EXPECT_EQ(vorn::test::read_file(file) == "kept", !yes);
    }
    EXPECT_EQ(vorn::test::read_file(file), vorn::test::read_file(root() + "/gw.pem"));
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

// A key file is added with the address the menu asks for (Enter: none); the same file
// again: the menu asks whether to replace what is stored, where a command names --replace.
TEST_F(VornconfigMenu, AnAdditionAsksForTheAddressAndBeforeItReplaces) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    const vorn::test::ProgramRun made = vorn::test::run_program(
        {"/bin/sh", "-c",
         "openssl genpkey -algorithm X25519 -out '" + root() + "/drive_c/host.key' 2>/dev/null"});
    if (made.status != 0) {
        GTEST_SKIP() << "openssl could not make an X25519 key";
    }
    set_password("secret");
    start("");
    for (const bool again : {false, true}) {
        ASSERT_TRUE(pane().wait_for("4  Add a private key file")) << pane().screen();
        pane().literal("4");
        ASSERT_TRUE(pane().wait_for("The IPv4 address this key stands for (Enter: none"))
            << pane().screen();
        pane().literal("10.0.0.7");
        pane().keys({"Enter"});
        ASSERT_TRUE(pane().wait_for("Look in:")) << pane().screen();
        pane().literal("host.key");
        pane().keys({"Enter"});
        ASSERT_TRUE(pane().wait_for("Private Key Information")) << pane().screen();
        pane().keys({"Enter"});
        if (again) {
            ASSERT_TRUE(pane().wait_for("An entry of that name is stored already."))
                << pane().screen();
            ASSERT_TRUE(pane().wait_for("Replace it? (yes/no):")) << pane().screen();
            EXPECT_EQ(pane().screen().find("--replace"), std::string::npos) << pane().screen();
            pane().literal("yes");
            pane().keys({"Enter"});
        }
        ASSERT_TRUE(pane().wait_for("Added the private key 1:10.0.0.7.")) << pane().screen();
    }
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

} // namespace
