// vornconfig's main window on a real X server (Xvfb, driven with xdotool) and on a headless
// Wayland compositor (weston, read and driven through AT-SPI): what it lists, the dialogs
// it runs over itself, and a standard error left clean.
#include <array>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include "desktop_fixture.h"
#include "openssl_files.h"
#include "tmux_session.h"
#include "vorn/packet_status_text.h"
#include "vorn/status_liveness.h"

namespace vorn::test {
namespace {

constexpr const char* kWindow = "PC-VORN Keys and Certificates";

class MainWindow : public AccessibleDesktopTest {
protected:
    // Starts the window with a screen reader's view of it; false when it did not come.
    bool open_window(std::map<std::string, std::string> environment = {}) {
        environment.emplace("GTK_A11Y", "atk");
        start({"--window"}, environment);
        return atspi(kWindow, {"wait"}).second == 0;
    }

    std::string read_window() { return atspi(kWindow, {"read"}).first; }
    static bool atspi_has(const std::string& reading, const std::string& text) {
        return reading.find(text) != std::string::npos;
    }

    // Waits until the window reads as expected: it reads the key manager again after an
    // action, which ends before that.
    std::string wait_reading(const std::string& part) {
        std::string reading;
        wait_until([&] { return (reading = read_window()).find(part) != std::string::npos; },
                   "\"" + part + "\" in the window");
        return reading;
    }

    // The window the dialog is transient for, as the X server holds it.
    std::string owner_of(const std::string& window) {
        Display* x = XOpenDisplay(display().c_str());
        if (!x) {
            return {};
        }
        ::Window owner = 0;
        const bool found = XGetTransientForHint(x, std::stoul(window), &owner) != 0;
        XCloseDisplay(x);
        return found ? std::to_string(owner) : std::string();
    }

    // Opens a dialog from the window with keys (an access key, Enter, Delete), as a person
    // would: the dialog, focused, once it shows; it fails unless the window owns it.
    ::testing::AssertionResult open_dialog(const std::string& main, const std::string& keys,
                                           const std::string& title, std::string& dialog) {
        focus(main);
        key(keys);
        if (::testing::AssertionResult shown = shows(title, dialog); !shown) {
            return shown;
        }
        if (owner_of(dialog) != main) {
            return ::testing::AssertionFailure() << "\"" << title << "\" is not the window's own";
        }
        focus(dialog);
        return ::testing::AssertionSuccess();
    }

    static void lock() {
        KeymgrSession session;
        ASSERT_EQ(session->lock(), KMI_OK);
    }

    void store_entry(const char* description) {
        ASSERT_EQ(login("secret1"), KMI_OK);
        store_peer({192, 168, 1, 1}, description);
    }

    // Attributes for the address, stored as an outside program would.
    static void store_peer(const std::array<std::uint8_t, 4>& address,
                           const std::string& description) {
        KeymgrSession session;
        Xstring attribute("DESCRIPTION");
        Xstring value(description.c_str());
        vorn_attrib stored(VORN_ATTR_TEXT, attribute, value);
        vorn_attrib* list[] = {&stored, nullptr};
        vorn_name_t name = peer_name(address);
        ASSERT_EQ(session->certEdit(name, list), KMI_OK);
    }

    static vorn_name_t peer_name(const std::array<std::uint8_t, 4>& address) {
        vorn_name_t name{};
        name.nsid = 1;
        name.node.length = 4;
        std::memcpy(name.node.bytes, address.data(), address.size());
        return name;
    }

    // Where the first control of the role (and name, when given) lies on screen, from what
    // the extents command printed.
    static std::optional<Geometry> box_of(const std::string& extents, const std::string& role,
                                          const std::string& name = "") {
        std::istringstream lines(extents);
        const std::string start = role + "\t" + name;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(start, 0) == 0 && (!name.empty() || line.find('\t') == role.size())) {
                std::istringstream numbers(line.substr(line.rfind('\t') + 1));
                Geometry box{};
                numbers >> box.x >> box.y >> box.width >> box.height;
                return box;
            }
        }
        return std::nullopt;
    }

    // The rows as the window reads them, in order.
    static std::vector<std::string> rows_of(const std::string& reading) {
        std::vector<std::string> rows;
        std::istringstream lines(reading);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("row\t", 0) == 0) {
                rows.push_back(line);
            }
        }
        return rows;
    }
};

TEST_F(MainWindow, ListsWhatTheKeyManagerHoldsAndRunsEachDialogOverItself) {
    set_password("secret1");
    store_entry("Office gateway");
    ASSERT_TRUE(open_window()) << errors();
    const std::string main = wait_window(kWindow);
    ASSERT_FALSE(main.empty());
    // The rows arrive after the window's first frame.
    std::string reading = wait_reading("|Office gateway|");
    EXPECT_NE(reading.find("label\tStatus: Password set; unlocked."), std::string::npos) << reading;
    EXPECT_NE(reading.find("row\tAttributes|IPv4 Address|192.168.1.1|Office gateway|"),
              std::string::npos)
        << reading;

    // The entry is selected, and Enter on the list shows it; its description changed there is what
    // the list shows next.
    std::string show;
    ASSERT_TRUE(open_dialog(main, "Return", "Public Certificate Information", show));
    key("End");
    type(" B");
    key("Return");
    ASSERT_TRUE(wait_gone("Public Certificate Information"));
    reading = wait_reading("Office gateway B");
    EXPECT_NE(reading.find("|Office gateway B|"), std::string::npos) << reading;
    // The entry shown is still the one selected.
    EXPECT_NE(reading.find("push button\tShow…\n"), std::string::npos) << reading;

    // Escape closes a dialog and gives the window back, as it was.
    std::string password;
    ASSERT_TRUE(open_dialog(main, "alt+p", "Set Password", password));
    key("Escape");
    ASSERT_TRUE(wait_gone("Set Password"));
    EXPECT_NE(read_window().find("|Office gateway B|"), std::string::npos);

    focus(main);
    key("ctrl+q");
    EXPECT_EQ(finish(), 0);
}

TEST_F(MainWindow, LogInUnlocksAndTheListAppears) {
    set_password("secret1");
    lock();
    ASSERT_TRUE(open_window()) << errors();
    std::string reading = read_window();
    EXPECT_NE(reading.find("Status: Password set; locked."), std::string::npos) << reading;
    EXPECT_EQ(reading.find("row\t"), std::string::npos) << reading;
    EXPECT_NE(reading.find("push button\tShow…\tinsensitive"), std::string::npos) << reading;

    const std::string main = wait_window(kWindow);
    std::string login;
    ASSERT_TRUE(open_dialog(main, "alt+l", "PC-VORN Login", login));
    type("secret1");
    key("Return");
    ASSERT_TRUE(wait_gone("PC-VORN Login"));
    reading = wait_reading("Status: Password set; unlocked.");
    EXPECT_NE(reading.find("Status: Password set; unlocked."), std::string::npos) << reading;
    EXPECT_NE(reading.find("info bar\tLogged in."), std::string::npos) << reading;
}

// Started in the background from a shell that names the terminal view for the menu (as
// run.sh does), the window still runs its dialogs over itself: the job is never stopped for
// the terminal, which is neither drawn on nor set otherwise.
TEST_F(MainWindow, StartedFromAShellWithTheTerminalViewItsDialogsOpenOverItself) {
    if (!tmux_available()) {
        GTEST_SKIP() << "tmux is not installed (Debian package tmux): no shell to start it from";
    }
    set_password("secret1");
    lock();
    const TmuxSession shell(root() + "/tmux.sock", 100, 30,
                            {{"VORN_UI", "terminal"},
                             {"VORN_QMDXSC32", QMDXSC32_PATH},
                             {"VORN_VIEW_PATH", GTK_VIEW_DIRECTORY},
                             {"DISPLAY", display()},
                             {"GTK_A11Y", "none"},
                             {"LSAN_OPTIONS", "suppressions=" GTK_LSAN_SUPPRESSIONS},
                             {"TERM", "screen"}});
    ASSERT_TRUE(shell.started()) << "tmux did not start a session";
    ASSERT_TRUE(shell.wait_for("vorn>")) << shell.screen();
    const std::string at = root() + "/";
    shell.literal("stty -a > " + at + "before.txt; " + VORNCONFIG + " --window > " + at +
                  "out.txt 2> " + at + "err.txt &");
    shell.keys({"Enter"});

    const std::string main = wait_window(kWindow);
    ASSERT_FALSE(main.empty()) << shell.screen();
    std::string login;
    ASSERT_TRUE(open_dialog(main, "alt+l", "PC-VORN Login", login)) << shell.screen();
    type("secret1");
    key("Return");
    ASSERT_TRUE(wait_gone("PC-VORN Login")) << shell.screen();
    focus(main);
    key("ctrl+q");

    shell.literal("wait; echo \"ended $?\"; stty -a > " + at + "after.txt");
    shell.keys({"Enter"});
    ASSERT_TRUE(shell.wait_for("ended 0")) << shell.screen() << read(at + "err.txt");
    const std::string screen = shell.screen();
    EXPECT_EQ(screen.find("Stopped"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Login"), std::string::npos) << screen;
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(at + "after.txt"); },
                           "the terminal's settings afterwards"));
    EXPECT_EQ(read(at + "after.txt"), read(at + "before.txt"));
    // The password typed over the window reached the key manager.
    EXPECT_EQ(probe_keymgr().keys, KMK_STATE_UNLOCKED);
}

TEST_F(MainWindow, NamesTheSocketWhenTheKeyManagerIsNotRunning) {
    keymgrd().stop();
    ASSERT_TRUE(open_window()) << errors();
    const std::string reading = read_window();
    EXPECT_NE(
        reading.find("Status: The key manager is not running: nothing answers at " + socket_path()),
        std::string::npos)
        << reading;
}

// More entries than one page of the key manager's listing come in order; read again after an
// outside change, the list shows it and the selected entry stays selected.
TEST_F(MainWindow, ListsPageAfterPageAndReadsAnOutsideChangeKeepingTheSelection) {
    constexpr int kEntries = 150;
    set_password("secret1");
    ASSERT_EQ(login("secret1"), KMI_OK);
    for (int i = 0; i < kEntries; ++i) {
        store_peer({10, 0, 0, static_cast<std::uint8_t>(i)}, "Peer " + std::to_string(i));
    }
    ASSERT_TRUE(open_window()) << errors();
    std::string reading = wait_reading("|Peer 149|");
    std::vector<std::string> rows = rows_of(reading);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kEntries)) << reading;
    for (int i = 0; i < kEntries; ++i) {
        EXPECT_NE(rows[i].find("|10.0.0." + std::to_string(i) + "|Peer " + std::to_string(i) + "|"),
                  std::string::npos)
            << rows[i];
    }
    wait_reading("Status: Password set; unlocked.\n");

    // The third entry selected; then one entry goes and one comes from outside.
    const std::string main = wait_window(kWindow);
    focus(main);
    key("Down");
    key("Down");
    ASSERT_TRUE(input_taken(main));
    {
        KeymgrSession session;
        ASSERT_EQ(session->entryRemove(peer_name({10, 0, 0, 0})), KMI_OK);
    }
    store_peer({10, 0, 0, 200}, "Peer 200");
    key("F5");
    wait_reading("|Peer 200|");
    // Read once the refresh has ended: the rows of the list it replaced may still be read
    // while it does.
    reading = wait_reading("Status: Password set; unlocked.\n");
    EXPECT_EQ(reading.find("|Peer 0|"), std::string::npos) << reading;
    EXPECT_EQ(rows_of(reading).size(), static_cast<std::size_t>(kEntries));
    focus(main);
    key("Delete");
    ASSERT_FALSE(wait_window("Remove Entry").empty()) << errors();
    reading = atspi("Remove Entry", {"read"}).first;
    EXPECT_TRUE(atspi_has(reading, "Remove the attributes 1:10.0.0.2?")) << reading;
}

// Sorted by another column, type-ahead finds the first row of that order starting with
// what was typed, and a sort keeps the selected row in view.
TEST_F(MainWindow, TypeAheadFollowsTheSortAndASortKeepsTheSelectedRowInView) {
    constexpr int kEntries = 150;
    set_password("secret1");
    ASSERT_EQ(login("secret1"), KMI_OK);
    for (int i = 0; i < kEntries; ++i) {
        store_peer({10, 0, 0, static_cast<std::uint8_t>(i)}, "Peer " + std::to_string(i));
    }
    // A description that reads as an address: sorted by description, it is what typing
    // that address finds, not the rows whose own address starts so.
    store_peer({10, 0, 0, 200}, "10.0.0.50 backup");
    // Sorted by description downwards, a row below that one: the row type-ahead finds is
    // then not the list's last, flush with its bottom edge, where whether the row counts as
    // wholly shown came out either way from run to run.
    store_peer({10, 0, 0, 201}, "0 spare");
    ASSERT_TRUE(open_window()) << errors();
    wait_reading("Status: Password set; unlocked.\n");
    ASSERT_EQ(wait_reading("|Peer 149|").find("Loading"), std::string::npos);
    const std::string main = wait_window(kWindow);
    // The first row (Peer 0) is selected; sorted by description downwards it is the last.
    std::pair<std::string, int> chosen = atspi(kWindow, {"selected"});
    ASSERT_NE(chosen.first.find("|Peer 0|"), std::string::npos) << chosen.first;
    // Waits for the selected row to be row, and in view where asked.
    const auto selects = [&](const std::string& row, bool inView, const std::string& what) {
        return wait_until(
            [&] {
                chosen = atspi(kWindow, {"selected"});
                return chosen.first.find(row) != std::string::npos &&
                       (!inView || chosen.first.find("\tshown") != std::string::npos);
            },
            what);
    };
    ASSERT_EQ(atspi(kWindow, {"sort", "Description"}).second, 0);
    ASSERT_EQ(atspi(kWindow, {"sort", "Description"}).second, 0);
    ASSERT_TRUE(selects("|Peer 0|", true, "the selected row in view after the sort"))
        << chosen.first;
    // Downwards "Peer 19" is the first description that starts with "Peer 1"; by address
    // it would be "Peer 1".
    focus(main);
    xdo({"type", "--delay", "50", "Peer 1"});
    ASSERT_TRUE(selects("|Peer 19|", true, "type-ahead to land on Peer 19, in view"))
        << chosen.first;
    key("Escape");
    xdo({"type", "--delay", "50", "10.0.0.5"});
    ASSERT_TRUE(selects("|10.0.0.50 backup|", true,
                        "type-ahead to land on the description 10.0.0.50 backup"))
        << chosen.first;
    key("Escape");
    // By node identifier downwards (addresses by their numbers), "10.0.0.1" finds 10.0.0.149.
    ASSERT_EQ(atspi(kWindow, {"sort", "Node Identifier"}).second, 0);
    ASSERT_EQ(atspi(kWindow, {"sort", "Node Identifier"}).second, 0);
    focus(main);
    xdo({"type", "--delay", "50", "10.0.0.1"});
    ASSERT_TRUE(selects("|10.0.0.149|", false, "type-ahead to land on 10.0.0.149")) << chosen.first;
}

// The info bar takes a band of its own: it covers neither the list's headings nor its
// first row.
TEST_F(MainWindow, TheInfoBarLiesAboveTheList) {
    set_password("secret1");
    ASSERT_EQ(login("secret1"), KMI_OK);
    store_peer({10, 0, 0, 1}, "Peer 1");
    store_peer({10, 0, 0, 2}, "Peer 2");
    ASSERT_TRUE(open_window()) << errors();
    wait_reading("|Peer 2|");
    wait_reading("Status: Password set; unlocked.\n");
    {
        // Gone from the store under the window: showing it says so in the info bar.
        KeymgrSession session;
        ASSERT_EQ(session->entryRemove(peer_name({10, 0, 0, 1})), KMI_OK);
    }
    ASSERT_EQ(atspi(kWindow, {"press", "Show\u2026"}).second, 0);
    wait_reading("is no longer stored.");
    const std::string extents = atspi(kWindow, {"extents"}).first;
    const std::optional<Geometry> bar = box_of(extents, "info bar");
    std::optional<Geometry> list = box_of(extents, "table");
    if (!list) {
        list = box_of(extents, "tree table");
    }
    ASSERT_TRUE(bar && list) << extents;
    EXPECT_GT(bar->height, 0) << extents;
    // The list's top holds its headings, then its first row.
    EXPECT_LE(bar->y + bar->height, list->y) << extents;
}

// The packet service's protection of each peer is in the list, and a line under it says how
// the service is; both follow its status file within seconds.
TEST_F(MainWindow, ShowsEachPeersProtectionAndAStoppedService) {
    using vorn::packet::PacketStatus;
    set_password("secret1");
    ASSERT_EQ(login("secret1"), KMI_OK);
    store_peer({10, 0, 0, 2}, "Gateway");
    store_peer({10, 0, 0, 3}, "Printer");
    PacketStatus status{};
    status.service = PacketStatus::Service::running;
    status.interfaceName = "vorn0";
    status.storeState = "unlocked";
    status.engineRunning = true;
    const auto now = static_cast<long long>(std::time(nullptr));
    status.peers = {{"1:0a000002", "10.0.0.2", true, now, 100, 200},
                    {"1:0a000003", "10.0.0.3", false, 0, 0, 0, "issuer unknown"}};
    const std::string planted = root() + "/vornd.status";
    auto vornd = std::make_unique<vorn::packet::StatusLiveness>(planted);
    write_file(planted, vorn::packet::packet_status_text(status, now));
    ASSERT_TRUE(open_window({{"VORN_PACKET_STATUS", planted}})) << errors();
    std::string reading = wait_reading("|Printer|");
    EXPECT_NE(reading.find("label\tPacket service: running on vorn0; 1 of 2 peers protected."),
              std::string::npos)
        << reading;
    EXPECT_NE(reading.find("|Gateway||protected, handshake "), std::string::npos) << reading;
    EXPECT_NE(reading.find("|Printer||blocked: issuer unknown|"), std::string::npos) << reading;

    // vornd killed: its lock is free at once, though its status is fresh.
    vornd.reset();
    reading = wait_reading("Packet service: not running, it ended without a last word");
    EXPECT_NE(reading.find("|Gateway||blocked: vornd is not running|"), std::string::npos)
        << reading;
    EXPECT_NE(reading.find("|Printer||blocked: issuer unknown|"), std::string::npos) << reading;

    status.service = PacketStatus::Service::stopped;
    write_file(planted, vorn::packet::packet_status_text(status, now));
    reading = wait_reading("Packet service: stopped; traffic to its peers is blocked.");
    EXPECT_NE(reading.find("|Gateway||blocked: vornd is not running|"), std::string::npos)
        << reading;
    std::filesystem::remove(planted);
    reading = wait_reading("Packet service: not running here");
    EXPECT_NE(reading.find("|Gateway|||"), std::string::npos) << reading;

    // Planted as a link: not believed, nothing shown as protected.
    status.service = PacketStatus::Service::running;
    write_file(root() + "/elsewhere.status", vorn::packet::packet_status_text(status, now));
    std::filesystem::create_symlink(root() + "/elsewhere.status", planted);
    reading = wait_reading("Packet service: its status is not believed (" + planted +
                           ": a symbolic link");
    EXPECT_EQ(reading.find("protected"), std::string::npos) << reading;
}

// Unblock Address offers what vornd blocks, warning that its traffic goes in clear, and says
// so plainly when it blocks nothing.
TEST_F(MainWindow, UnblockOffersTheBlockedAddressesAfterAWarning) {
    using vorn::packet::PacketStatus;
    set_password("secret1");
    ASSERT_EQ(login("secret1"), KMI_OK);
    store_peer({10, 0, 0, 3}, "Printer");
    PacketStatus status{};
    status.service = PacketStatus::Service::running;
    status.interfaceName = "vorn0";
    status.engineRunning = true;
    const auto now = static_cast<long long>(std::time(nullptr));
    status.peers = {{"1:0a000003", "10.0.0.3", false, 0, 0, 0, "certificate revoked", ""}};
    const std::string planted = root() + "/vornd.status";
    write_file(planted, vorn::packet::packet_status_text(status, now));
    ASSERT_TRUE(open_window({{"VORN_PACKET_STATUS", planted}})) << errors();
    const std::string main = wait_window(kWindow);
    wait_reading("|Printer|");

    ASSERT_EQ(atspi(kWindow, {"press", "Unblock Address\u2026"}).second, 0);
    std::string question;
    ASSERT_TRUE(shows("Unblock Address", question));
    EXPECT_EQ(owner_of(question), main);
    const std::string reading = atspi("Unblock Address", {"read"}).first;
    EXPECT_TRUE(atspi_has(reading, "Let traffic to a blocked address go in clear?")) << reading;
    const std::string fields = atspi("Unblock Address", {"fields"}).first;
    EXPECT_NE(fields.find("combo box\tBlocked address"), std::string::npos) << fields;
    ASSERT_EQ(atspi("Unblock Address", {"press", "Cancel"}).second, 0);
    ASSERT_EQ(atspi("Unblock Address", {"gone"}).second, 0);

    status.peers[0].protectedNow = true;
    status.peers[0].reason.clear();
    write_file(planted, vorn::packet::packet_status_text(status, now));
    ASSERT_EQ(atspi(kWindow, {"press", "Unblock Address\u2026"}).second, 0);
    wait_reading("info bar\tvornd blocks no address; there is nothing to unblock.");
}

// The window follows the key manager without being asked: a start, a lock and a stop each
// show within seconds; the window's own probes never hold off the idle lock.
TEST_F(MainWindow, FollowsTheKeyManagersStartLockAndStop) {
    keymgrd().stop();
    ASSERT_TRUE(open_window()) << errors();
    wait_reading("Status: The key manager is not running");
    ASSERT_TRUE(keymgrd().start());
    wait_reading("Status: No password is set.");
    set_password("secret1");
    store_entry("Office gateway");
    std::string reading = wait_reading("|Office gateway|");
    EXPECT_NE(reading.find("Status: Password set; unlocked."), std::string::npos) << reading;
    lock();
    reading = wait_reading("Status: Password set; locked.");
    EXPECT_EQ(reading.find("|Office gateway|"), std::string::npos) << reading;
    keymgrd().stop();
    wait_reading("Status: The key manager is not running");
    // Set Password… then says so at once, before any password is typed for nothing.
    focus(wait_window(kWindow));
    key("alt+p");
    reading = wait_reading("info bar\t");
    EXPECT_NE(reading.find("does not answer at " + socket_path()), std::string::npos) << reading;
    EXPECT_TRUE(windows_named("Set Password").empty());
}

// A message in the info bar, however long, leaves the window its size.
TEST_F(MainWindow, TheInfoBarKeepsTheWindowsSize) {
    keymgrd().stop();
    ASSERT_TRUE(open_window()) << errors();
    const std::string main = wait_window(kWindow);
    ASSERT_FALSE(main.empty());
    const Geometry before = geometry(main);
    focus(main);
    key("alt+p");
    wait_reading("info bar\t");
    const Geometry after = geometry(main);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
}

TEST_F(MainWindow, EveryControlHasAName) {
    set_password("secret1");
    store_entry("Office gateway");
    ASSERT_TRUE(open_window()) << errors();
    const std::string reading = read_window();
    for (const char* named :
         {"push button\tLog In…", "push button\tChange Password…", "push button\tShow…",
          "table\tStored keys and certificates", "label\tStatus: "}) {
        EXPECT_NE(reading.find(named), std::string::npos) << named << " in\n" << reading;
    }
    EXPECT_EQ(reading.find("push button\t\n"), std::string::npos) << reading;
    // Every heading has its text (the trust sign shares the Trust column).
    const std::string headings = atspi(kWindow, {"headings"}).first;
    EXPECT_EQ(headings,
              "Kind\nName Space\nNode Identifier\nDescription\nTrust\nProtection\nValidity\n");
}

// Without a session bus there is no settings service: nothing is said about it.
TEST_F(MainWindow, StandardErrorStaysCleanWithoutASettingsService) {
    set_password("secret1");
    lock();
    std::filesystem::create_directories(root() + "/runtime");
    start({"--window"}, {{"DBUS_SESSION_BUS_ADDRESS", ""},
                         {"XDG_RUNTIME_DIR", root() + "/runtime"},
                         {"GTK_A11Y", "none"}});
    std::string main;
    ASSERT_TRUE(focus_on(kWindow, main));
    key("alt+l");
    std::string login;
    ASSERT_TRUE(focus_on("PC-VORN Login", login));
    type("secret1");
    key("Return");
    ASSERT_TRUE(wait_gone("PC-VORN Login"));
    focus(main);
    key("alt+p");
    std::string password;
    ASSERT_TRUE(focus_on("Set Password", password));
    key("Escape");
    ASSERT_TRUE(wait_gone("Set Password"));
    focus(main);
    key("ctrl+q");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(errors(), "");
}

TEST_F(MainWindow, RemoveAsksFirstAndLockHidesTheList) {
    set_password("secret1");
    store_entry("Office gateway");
    ASSERT_TRUE(open_window()) << errors();
    const std::string main = wait_window(kWindow);
    ASSERT_FALSE(main.empty());
    // The rows arrive after the window's first frame; Delete acts on the one selected.
    wait_reading("|Office gateway|");

    // Delete asks; Escape keeps the entry.
    focus(main);
    key("Delete");
    std::string question;
    ASSERT_TRUE(shows("Remove Entry", question));
    EXPECT_EQ(owner_of(question), main);
    std::string reading = atspi("Remove Entry", {"read"}).first;
    ASSERT_TRUE(atspi_has(reading, "Remove the attributes 1:192.168.1.1?")) << reading;
    // The peer's address is not let go with it.
    EXPECT_TRUE(atspi_has(reading, "Traffic to 192.168.1.1 stays blocked until you run vornconfig "
                                   "unblock 192.168.1.1."))
        << reading;
    focus(question);
    key("Escape");
    ASSERT_EQ(atspi("Remove Entry", {"gone"}).second, 0);
    EXPECT_NE(read_window().find("|Office gateway|"), std::string::npos);

    // Confirmed, it goes.
    focus(main);
    key("Delete");
    ASSERT_EQ(atspi("Remove Entry", {"press", "Remove"}).second, 0);
    reading = wait_reading("info bar\tRemoved");
    EXPECT_NE(reading.find("info bar\tRemoved the attributes 1:192.168.1.1. Traffic to "
                           "192.168.1.1 stays blocked"),
              std::string::npos)
        << reading;
    // The list is read again behind the shown rows, which it then replaces.
    EXPECT_TRUE(
        wait_until([&] { return (reading = read_window()).find("row\t") == std::string::npos; },
                   "the removed entry's row gone"))
        << reading;

    focus(main);
    key("alt+o");
    reading = wait_reading("Status: Password set; locked.");
    EXPECT_NE(reading.find("Status: Password set; locked."), std::string::npos) << reading;
    EXPECT_NE(probe_keymgr().keys, KMK_STATE_UNLOCKED);
}

// Change Address asks for the selected entry's new address over the window and says in the
// info bar why an entry that is no peer's public value cannot move.
TEST_F(MainWindow, ChangeAddressAsksForTheNewOneAndSaysWhyNothingChanged) {
    set_password("secret1");
    store_entry("Office gateway");
    ASSERT_TRUE(open_window()) << errors();
    const std::string main = wait_window(kWindow);
    ASSERT_FALSE(main.empty());
    wait_reading("|Office gateway|");

    ASSERT_EQ(atspi(kWindow, {"press", "Change Address\u2026"}).second, 0);
    std::string question;
    ASSERT_TRUE(shows("Change Address", question));
    EXPECT_EQ(owner_of(question), main);
    const std::string reading = atspi("Change Address", {"read"}).first;
    EXPECT_TRUE(atspi_has(reading, "Change the address of 1:192.168.1.1?")) << reading;
    EXPECT_TRUE(atspi_has(reading, "Traffic to the old address stays blocked")) << reading;
    ASSERT_EQ(atspi("Change Address", {"type", "New address", "192.0.2.77"}).second, 0);
    ASSERT_EQ(atspi("Change Address", {"press", "Change"}).second, 0);
    ASSERT_EQ(atspi("Change Address", {"gone"}).second, 0);
    const std::string told = wait_reading("holds attributes only");
    EXPECT_NE(told.find("1:192.168.1.1 holds attributes only, not a peer's public value; "
                        "nothing changed"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("|Office gateway|"), std::string::npos) << told;
}

TEST_F(MainWindow, ACertificateAddedThroughTheChooserIsListedAndExported) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "under AddressSanitizer the chooser's location field loses typed keys now "
                    "and then";
#endif
    if (run_program({"/bin/sh", "-c", "command -v openssl >/dev/null"}).status != 0) {
        GTEST_SKIP() << "openssl is not installed: it makes the certificate";
    }
    const std::string file = root() + "/gw.crt";
    ASSERT_EQ(run_program({"/bin/sh", "-c",
                           "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                           "-keyout /dev/null -days 30 -subj /CN=gateway -addext "
                           "subjectAltName=IP:10.1.2.3 -out '" +
                               file + "' 2>/dev/null"})
                  .status,
              0);
    set_password("secret1");
    ASSERT_EQ(login("secret1"), KMI_OK);
    ASSERT_TRUE(open_window()) << errors();
    const std::string main = wait_window(kWindow);
    std::string chooser;
    ASSERT_TRUE(open_dialog(main, "ctrl+o", "Open", chooser));
    type_path(chooser, file);
    key("Return");
    std::string details;
    ASSERT_TRUE(focus_on("Public Certificate Information", details));
    type("Gateway");
    key("Return");
    std::string reading = wait_reading("row\t");
    EXPECT_NE(reading.find("row\tCertificate|IPv4 Address|10.1.2.3|Gateway|"), std::string::npos)
        << reading;
    // Self-signed: after the description, a sign, then the word.
    EXPECT_NE(reading.find("|Gateway|self-signed|"), std::string::npos) << reading;
    EXPECT_NE(reading.find("info bar\tAdded the certificate 1:10.1.2.3."), std::string::npos)
        << reading;

    focus(main);
    key("alt+x");
    std::string save;
    ASSERT_TRUE(focus_on("Export", save));
    key("ctrl+a");
    type(root() + "/exported.pem");
    key("Return");
    reading = wait_reading("info bar\tExported");
    EXPECT_NE(reading.find("info bar\tExported 1:10.1.2.3 to " + root() + "/exported.pem."),
              std::string::npos)
        << reading;
    EXPECT_EQ(read(root() + "/exported.pem").rfind("-----BEGIN CERTIFICATE-----", 0), 0U);
}

// Files dragged from another program and dropped together are all added, each certificate
// of a bundle on its own; the one refused is named with why under the summary's details.
TEST_F(MainWindow, SeveralFilesDroppedAreAddedAndTheRefusedOneIsNamed) {
    if (!have_openssl()) {
        GTEST_SKIP() << "openssl is not installed: it makes the certificates and the key";
    }
    int status = -1;
    run_tool({"/usr/bin/python3", "-c", "import gi; gi.require_version('Gtk', '3.0')"}, &status);
    if (status != 0) {
        GTEST_SKIP() << "python3 with GTK (Debian gir1.2-gtk-3.0) is missing: it drags the files";
    }
    ASSERT_TRUE(
        make_certificate(root(), "gw", "/CN=gw", {"-addext", "subjectAltName=IP:10.1.2.3"}));
    ASSERT_TRUE(make_certificate(root(), "second", "/CN=second",
                                 {"-addext", "subjectAltName=IP:10.1.2.4"}));
    write_file(root() + "/bundle.pem",
               read_file(root() + "/gw.pem") + read_file(root() + "/second.pem"));
    write_file(root() + "/bad.pem", "-----BEGIN CERTIFICATE-----\nnot one\n");
    // More refused files than the details show at once: they scroll.
    std::vector<std::string> refused;
    for (int i = 1; i <= 12; ++i) {
        refused.push_back(root() + "/bad-" + std::to_string(i) + ".pem");
        write_file(refused.back(), "-----BEGIN CERTIFICATE-----\nnot one either\n");
    }
    bool made = false;
    openssl({"genpkey", "-algorithm", "X25519", "-out", root() + "/host.key"}, made);
    ASSERT_TRUE(made);
    set_password("secret1");
    ASSERT_EQ(login("secret1"), KMI_OK);
    ASSERT_TRUE(open_window()) << errors();
    const std::string main = wait_window(kWindow);

    // Below the main window, as a file manager beside it would be.
    ChildSetup setup;
    setup.argv = {"/usr/bin/python3",  DRAG_SOURCE,         "0", "520", root() + "/bundle.pem",
                  root() + "/bad.pem", root() + "/host.key"};
    setup.argv.insert(setup.argv.end(), refused.begin(), refused.end());
    setup.output = root() + "/drag.txt";
    setup.errors = setup.output;
    ChildProcess source;
    ASSERT_TRUE(source.start(setup));
    const std::string from = wait_window("Drag Source");
    ASSERT_FALSE(from.empty()) << read(root() + "/drag.txt");
    const Geometry start = geometry(from);
    const Geometry target = geometry(main);
    const int x = start.x + start.width / 2;
    const int y = start.y + start.height / 2;
    const std::string said = root() + "/drag.txt";
    // One gesture, each step waited on as the source tells it: under load the pointer can
    // outrun GTK, and a drag that ended without handing the files over is made again.
    const auto said_times = [&](const std::string& what) {
        const std::string text = read(said);
        int times = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1)) {
            ++times;
        }
        return times;
    };
    const auto drag = [&] {
        const int begun = said_times("drag begun");
        const int ended = said_times("drag ended");
        xdo({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
        // The drag starts once the pointer has moved a little with the button held.
        for (int step = 1; step <= 8 && said_times("drag begun") == begun; ++step) {
            xdo({"mousemove", std::to_string(x + step * 10), std::to_string(y - step * 10)});
            wait_until([&] { return said_times("drag begun") > begun; }, "the drag to begin", 500);
        }
        for (int step = 0; step < 3; ++step) {
            xdo({"mousemove", std::to_string(target.x + target.width / 3 + step * 5),
                 std::to_string(target.y + target.height / 2)});
        }
        xdo({"mouseup", "1"});
        if (said_times("drag begun") > begun) {
            wait_until([&] { return said_times("drag ended") > ended; }, "the drag to end");
        }
        return said_times("files given") >= 1;
    };
    bool handed = false;
    for (int attempt = 1; attempt <= 3 && !handed; ++attempt) {
        handed = drag();
    }
    ASSERT_TRUE(handed) << read(said);

    std::string reading = wait_reading("info bar\tAdded");
    EXPECT_NE(reading.find("info bar\tAdded 3 of 16 files and certificates; 13 refused (see "
                           "Details)."),
              std::string::npos)
        << reading;
    reading = wait_reading("|bundle.pem #2|");
    EXPECT_NE(reading.find("row\tPrivate key|MD5/UDH|"), std::string::npos) << reading;
    EXPECT_NE(reading.find("|10.1.2.3|bundle.pem #1|"), std::string::npos) << reading;
    ASSERT_EQ(atspi(kWindow, {"press", "Details"}).second, 0);
    reading = wait_reading(root() + "/bad.pem: ");
    // Expanded, the details stay within a band of their own and Dismiss within the window.
    const std::string extents = atspi(kWindow, {"extents"}).first;
    const std::optional<Geometry> window = box_of(extents, "frame");
    const std::optional<Geometry> dismiss = box_of(extents, "push button", "Dismiss");
    const std::optional<Geometry> bar = box_of(extents, "info bar");
    ASSERT_TRUE(window && dismiss && bar) << extents;
    EXPECT_GE(dismiss->y, window->y) << extents;
    EXPECT_LE(dismiss->y + dismiss->height, window->y + window->height) << extents;
    EXPECT_LT(bar->height, window->height / 2) << extents;
    source.stop(SIGTERM, kProgramWaitMs);
}

// A headless Wayland compositor of the test's own (weston), with no X display and no input
// devices: the window is read and driven through AT-SPI.
class WaylandWindow : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (::access("/usr/bin/weston", X_OK) != 0) {
            GTEST_SKIP() << "weston is not installed (tools/install-deps.sh installs it)";
        }
        m_runtime = root() + "/wayland";
        std::filesystem::create_directories(m_runtime);
        std::filesystem::permissions(m_runtime, std::filesystem::perms::owner_all);
        ChildSetup weston;
        weston.argv = {"/usr/bin/weston", "--backend=headless-backend.so", "--socket=vorn-test",
                       "--idle-time=0"};
        weston.environment = {{"XDG_RUNTIME_DIR", m_runtime}, {"DISPLAY", ""}};
        weston.output = root() + "/weston.txt";
        weston.errors = weston.output;
        m_compositor.start(weston);
        if (!wait_until([&] { return std::filesystem::exists(m_runtime + "/vorn-test"); },
                        "weston's socket")) {
            GTEST_SKIP() << "weston's headless backend did not start: "
                         << read(root() + "/weston.txt");
        }
    }

    void TearDown() override {
        m_compositor.stop(SIGTERM, kProgramWaitMs);
        MainWindow::TearDown();
    }

    bool open_wayland_window() {
        return open_window({{"DISPLAY", ""},
                            {"WAYLAND_DISPLAY", "vorn-test"},
                            {"XDG_RUNTIME_DIR", m_runtime},
                            {"GDK_BACKEND", "wayland"}});
    }

private:
    std::string m_runtime;
    ChildProcess m_compositor;
};

TEST_F(WaylandWindow, TheWindowAndEachDialogOpenWithNoXDisplay) {
    set_password("secret1");
    store_entry("Office gateway");
    lock();
    ASSERT_TRUE(open_wayland_window()) << errors();
    EXPECT_NE(read_window().find("Status: Password set; locked."), std::string::npos);

    // The login, with the password given as a screen reader's user would.
    ASSERT_EQ(atspi(kWindow, {"press", "Log In…"}).second, 0);
    ASSERT_EQ(atspi("PC-VORN Login", {"wait"}).second, 0) << "the login did not open";
    ASSERT_EQ(atspi("PC-VORN Login", {"type", "Password:", "secret1"}).second, 0);
    ASSERT_EQ(atspi("PC-VORN Login", {"press", "OK"}).second, 0);
    EXPECT_EQ(atspi("PC-VORN Login", {"gone"}).second, 0) << "the login did not close";
    EXPECT_NE(wait_reading("|Office gateway|").find("Status: Password set; unlocked."),
              std::string::npos);

    struct Case {
        const char* button;
        const char* dialog;
        const char* ending;
    };
    const Case cases[] = {
        {"Change Password…", "Set Password", "Cancel"},
        {"Show…", "Public Certificate Information", "OK"},
        {"Remove…", "Remove Entry", "Cancel"},
        {"Add Certificate…", "Open", "Cancel"},
    };
    for (const Case& c : cases) {
        // The compositor has no pointer: nothing of ours asks where it is. (GTK asks for a
        // keyboard as it starts, which a compositor without a seat lacks too; the desktop's
        // own file chooser, last, asks for the pointer to place its tooltips.)
        EXPECT_EQ(errors().find("gdk_seat_get_pointer"), std::string::npos) << errors();
        EXPECT_EQ(errors().find("gdk_device_get_position"), std::string::npos) << errors();
        ASSERT_EQ(atspi(kWindow, {"press", c.button}).second, 0) << c.button;
        EXPECT_EQ(atspi(c.dialog, {"wait"}).second, 0) << c.dialog << " did not open";
        EXPECT_EQ(atspi(c.dialog, {"press", c.ending}).second, 0) << c.dialog;
        EXPECT_EQ(atspi(c.dialog, {"gone"}).second, 0) << c.dialog << " did not close";
    }
    EXPECT_NE(read_window().find("|Office gateway|"), std::string::npos);
}

} // namespace
} // namespace vorn::test
