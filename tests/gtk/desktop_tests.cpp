// The five dialogs on a real X server, used through the keyboard and the pointer as a
// person would: what vornconfig hands back and what the key manager then holds.
#include <regex>

#include "desktop_fixture.h"
#include "openssl_files.h"

namespace vorn::test {
namespace {

constexpr const char* kAppTitle = "PC-VORN Security for TCP/IP";

class DesktopLogin : public DesktopTest {};

TEST_F(DesktopLogin, WithoutAChoiceADisplayGetsTheDesktopView) {
    set_password("pass"); // a login needs a password to log in to
    start({"login"}, {{"VORN_UI", ""}});
    std::string dialog;
    ASSERT_TRUE(focus_on("PC-VORN Login", dialog));
    key("Escape");
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(errors(), "");
}

TEST_F(DesktopLogin, AWrongPasswordIsReportedThenSelectedAndTheRightOneLogsIn) {
    set_password("right1");
    start({"login"});
    std::string dialog;
    ASSERT_TRUE(focus_on("PC-VORN Login", dialog));
    type("wrong9");
    key("Return");
    const std::string box = wait_window(kAppTitle);
    ASSERT_FALSE(box.empty()) << "no message box; errors:\n" << errors();
    focus(box);
    key("Return");
    ASSERT_TRUE(wait_gone(kAppTitle)) << "Enter did not dismiss the message box";
    // The rejected text is selected: what is typed now replaces it.
    focus(dialog);
    type("right1");
    key("Return");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "result=0\nLogged in to the key manager.\n");
    EXPECT_EQ(errors(), "");
}

TEST_F(DesktopLogin, EscapeAndTheCloseButtonCancel) {
    set_password("pass"); // a login needs a password to log in to
    start({"login"});
    std::string dialog = wait_window("PC-VORN Login");
    ASSERT_FALSE(dialog.empty()) << errors();
    focus(dialog);
    key("Escape");
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(output(), "result=1\nCancelled: not logged in.\n");

    start({"login"});
    ASSERT_TRUE(shows("PC-VORN Login", dialog));
    // The close button sits at the right end of the title bar, above the client area.
    const Geometry window = geometry(dialog);
    xdo({"mousemove", std::to_string(window.x + window.width - 24),
         std::to_string(window.y + (window.height - 177) / 2), "click", "1"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(output(), "result=1\nCancelled: not logged in.\n");
}

// F1 shows the dialog's help in a box of its own that Enter closes; a right click on the
// background shows nothing, and the field has its own menu.
TEST_F(DesktopLogin, HelpIsTheDialogsOwnTheBackgroundHasNoMenuTheFieldHasItsOwn) {
    set_password("pass"); // a login needs a password to log in to
    start({"login"});
    std::string dialog;
    ASSERT_TRUE(focus_on("PC-VORN Login", dialog));
    const std::string before = windows_shown();
    key("F1");
    std::string help;
    ASSERT_TRUE(focus_on("PC-VORN Security for TCP/IP", help));
    key("Return");
    ASSERT_TRUE(wait_gone("PC-VORN Security for TCP/IP"));
    focus(dialog);
    const Geometry window = geometry(dialog);
    // The background left of the password field, under the label.
    const auto [x, y] = client_point(window, 279, 177, 20, 120);
    xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "3"});
    ASSERT_TRUE(input_taken(dialog));
    EXPECT_EQ(windows_shown(), before) << "a window appeared";
    // The password field (45,49 95x14 dialog units) shows its own edit menu.
    const auto [fieldX, fieldY] = client_point(window, 279, 177, 100, 90);
    xdo({"mousemove", std::to_string(fieldX), std::to_string(fieldY), "click", "3"});
    EXPECT_TRUE(wait_until([&] { return windows_shown() != before; }, "the field's menu"));
    key("Escape"); // the menu
    ASSERT_TRUE(wait_until([&] { return windows_shown() == before; }, "the menu to close"));
    focus(dialog);
    key("Escape");
    EXPECT_EQ(finish(), 1);
}

class DesktopPassword : public DesktopTest {};

TEST_F(DesktopPassword, TheSixteenthCharacterIsCutWithOneBeep) {
    BellCounter bells(display());
    ASSERT_TRUE(bells.ready()) << "the X server has no XKB";
    start({"passwd"});
    std::string dialog;
    ASSERT_TRUE(focus_on("Set Password", dialog));
    const int before = bells.count();
    type("abcdefghijklmnop"); // 16
    ASSERT_TRUE(input_taken(dialog));
    EXPECT_EQ(bells.count() - before, 1);
    key("Tab");
    type("abcdefghijklmno");
    ASSERT_TRUE(input_taken(dialog));
    EXPECT_EQ(bells.count() - before, 1);
    key("Return");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "result=0\nThe password is set; the key manager is unlocked.\n")
        << "no password printed unless asked";
    EXPECT_EQ(login("abcdefghijklmno"), KMI_OK);
}

TEST_F(DesktopPassword, ChangeModeEndToEnd) {
    set_password("first1");
    start({"passwd", "--change", "--print-passwords"});
    std::string dialog;
    ASSERT_TRUE(focus_on("Set Password", dialog));
    type("first1");
    key("Tab");
    type("second2");
    key("Tab");
    type("second2");
    key("Return");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "result=0\nnew_password=second2\nold_password=first1\nThe password is "
                        "changed; the key manager is unlocked.\n");
    EXPECT_EQ(login("second2"), KMI_OK);
    EXPECT_NE(login("first1"), KMI_OK);
}

class DesktopGenLocal : public DesktopTest {
protected:
    static constexpr int kWidth = 381;  // 254 dialog units
    static constexpr int kHeight = 310; // 191 dialog units

    // Moves the pointer to count points along a line of the dialog's client area, each
    // a motion of its own.
    void sweep(const Geometry& window, int count, int y, int fromX, int toX) {
        std::vector<std::string> moves;
        for (int i = 0; i < count; ++i) {
            const int span = toX - fromX;
            const int x = fromX + (i * 7) % span;
            const auto [screenX, screenY] = client_point(window, kWidth, kHeight, x, y + i % 3);
            moves.insert(moves.end(), {"mousemove", std::to_string(screenX),
                                       std::to_string(screenY), "sleep", "0.004"});
        }
        xdo(moves);
    }
};

TEST_F(DesktopGenLocal, PointerMotionOverTheDialogGathersTheKeyButNotOverTheEdit) {
    set_password("secret");
    start({"genkey", "--print-pool"});
    std::string dialog;
    ASSERT_TRUE(focus_on("Create Private Key", dialog));
    type("office key");
    const Geometry window = geometry(dialog);
    // Over the description edit (y 81..104): 300 motions would be more than enough.
    sweep(window, 300, 90, 40, 330);
    key("Return");
    ASSERT_TRUE(input_taken(dialog)) << "OK was enabled by motion over the edit";
    // Over the dialog's own surface, under the edit and above the texts (y 105..142).
    for (int round = 0; round < 6; ++round) {
        sweep(window, 120, 118, 30, 350);
        key("Return");
        if (!input_taken(dialog)) {
            break; // OK took the key
        }
    }
    ASSERT_EQ(finish(), 0);
    const std::string out = output();
    EXPECT_TRUE(std::regex_match(out, std::regex("result=0\nname=8:[0-9a-f-]{39}\n"
                                                 "description=office key\npool=[0-9A-F]{1024}\n"
                                                 "Created the private key 8:[0-9a-f-]{39}\\.\n")))
        << out;
}

class DesktopKeyFiles : public AccessibleDesktopTest {
protected:
    // A private key of the kind the key manager takes, made by openssl.
    static bool x25519_key(const std::string& path) {
        return run_program({"/bin/sh", "-c",
                            "openssl genpkey -algorithm X25519 -out '" + path + "' 2>/dev/null"})
                   .status == 0;
    }
};

TEST_F(DesktopKeyFiles, APrivateKeyIsChosenThroughTheDesktopsFileChooser) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "under AddressSanitizer the chooser's location field loses typed keys now "
                    "and then; the listed-file test covers the chooser there";
#endif
    std::filesystem::create_directories(root() + "/drive_c/Keys");
    if (!x25519_key(root() + "/drive_c/Keys/dh.key")) {
        GTEST_SKIP() << "openssl could not make an X25519 key (is it installed?)";
    }
    set_password("secret");
    start({"addkey", "--address", "10.0.0.1"});
    std::string chooser;
    ASSERT_TRUE(focus_on("Open", chooser));
    // A typed name: the chooser's location field opens on the first character.
    type_path(chooser, root() + "/drive_c/Keys/dh.key");
    key("Return");
    std::string dialog;
    ASSERT_TRUE(focus_on("Private Key Information", dialog));
    type("lab key");
    key("Return");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "result=0\nname=1:10.0.0.1\nkind=private key\ndescription=lab key\n"
                        "path=C:\\Keys\\dh.key\nAdded the private key 1:10.0.0.1.\n");
}

// The chooser opens in the person's home, and refuses a name that names no file there in a
// box over itself, before anything else is asked; it stays for the right one.
TEST_F(DesktopKeyFiles, TheChooserOpensAtHomeAndRefusesAMissingFileAtOnce) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "under AddressSanitizer the chooser's location field loses typed keys now "
                    "and then";
#endif
    const std::string home = root() + "/home";
    std::filesystem::create_directories(home);
    if (!x25519_key(home + "/dh.key")) {
        GTEST_SKIP() << "openssl could not make an X25519 key (is it installed?)";
    }
    set_password("secret");
    start({"addkey", "--address", "10.0.0.3"}, {{"HOME", home}, {"GTK_A11Y", "atk"}});
    std::string chooser;
    ASSERT_TRUE(shows("Open", chooser));
    // Drive C holds nothing: a file listed is the home folder's.
    ASSERT_TRUE(lists_a_file()) << errors();
    focus(chooser);
    type_path(chooser, home + "/missing.key");
    key("Return");
    std::string box;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const std::string& window : windows_named("Open")) {
                box = window != chooser ? window : box;
            }
            return !box.empty();
        },
        "a message box over the chooser"))
        << errors();
    EXPECT_TRUE(windows_named("Private Key Information").empty());
    focus(box);
    key("Return");
    ASSERT_TRUE(
        wait_until([&] { return windows_named("Open").size() == 1; }, "the message box to go"));
    focus(chooser);
    key("ctrl+a");
    type(home + "/dh.key");
    key("Return");
    std::string dialog;
    ASSERT_TRUE(focus_on("Private Key Information", dialog));
    key("Return");
    EXPECT_EQ(finish(), 0);
    std::string windows = "Z:" + home + "\\dh.key";
    std::replace(windows.begin(), windows.end(), '/', '\\');
    EXPECT_EQ(output(), "result=0\nname=1:10.0.0.3\nkind=private key\ndescription=\npath=" +
                            windows + "\nAdded the private key 1:10.0.0.3.\n");
}

// Without a window manager nothing keeps a window on the screen: the chooser places itself
// wholly on it, its header bar with Open and Cancel included.
TEST_F(DesktopKeyFiles, TheChooserIsPlacedWhollyOnTheScreen) {
    set_password("secret");
    start({"addkey", "--kind", "1"});
    std::string chooser;
    ASSERT_TRUE(shows("Open", chooser));
    // It fits itself once mapped, and again as it takes its size: what counts is where it
    // settles.
    Geometry placed;
    EXPECT_TRUE(wait_until(
        [&] {
            placed = geometry(chooser);
            return placed.width > 0 && placed.x >= 0 && placed.y >= 0 &&
                   placed.x + placed.width <= 1024 && placed.y + placed.height <= 768;
        },
        "the chooser wholly on the screen"));
    EXPECT_GE(placed.x, 0);
    EXPECT_GE(placed.y, 0);
    EXPECT_LE(placed.x + placed.width, 1024);
    EXPECT_LE(placed.y + placed.height, 768);
    focus(chooser);
    key("Escape");
    EXPECT_EQ(finish(), 1);
}

TEST_F(DesktopKeyFiles, TheChooserListsWhatTheInitialNameMatchesAndEnterTakesIt) {
    std::filesystem::create_directories(root() + "/drive_c");
    if (!x25519_key(root() + "/drive_c/DH.KEY")) {
        GTEST_SKIP() << "openssl could not make an X25519 key (is it installed?)";
    }
    std::ofstream(root() + "/drive_c/notes.txt") << "not listed";
    set_password("secret");
    start({"addkey", "--address", "10.0.0.2"}, {{"GTK_A11Y", "atk"}});
    std::string chooser;
    ASSERT_TRUE(shows("Open", chooser));
    ASSERT_TRUE(lists_a_file()) << errors();
    focus(chooser);
    // The only entry listed ("*.key", whatever its case) is the chosen one: Enter opens it.
    key("Return");
    std::string dialog;
    ASSERT_TRUE(focus_on("Private Key Information", dialog));
    key("Return");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "result=0\nname=1:10.0.0.2\nkind=private key\ndescription=\n"
                        "path=C:\\DH.KEY\nAdded the private key 1:10.0.0.2.\n");
}

// Code page 1252 on a UTF-8 desktop: the chooser shows "Büro/Café.crt" as it is, and the
// answer reaches the dialog, and GetKeyPath32's short path, in the code page.
TEST_F(DesktopKeyFiles, TheChoosersAnswerIsConvertedToTheCodePage) {
    std::filesystem::create_directories(root() + "/drive_c/B\xC3\xBCro");
    if (!vorn::test::make_certificate(root(), "cafe", "/CN=cafe",
                                      {"-addext", "subjectAltName=IP:10.0.0.9"})) {
        GTEST_SKIP() << "openssl could not make a certificate (is it installed?)";
    }
    std::filesystem::copy_file(root() + "/cafe.pem",
                               root() + "/drive_c/B\xC3\xBCro/Caf\xC3\xA9.crt");
    set_password("secret");
    start({"--raw", "addkey", "--kind", "1"});
    std::string chooser;
    ASSERT_TRUE(focus_on("Open", chooser));
    type_path(chooser, root() + "/drive_c/B\xC3\xBCro/Caf\xC3\xA9.crt");
    key("Return");
    std::string dialog;
    ASSERT_TRUE(focus_on("Public Certificate Information", dialog));
    key("Return");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "result=0\nname=1:10.0.0.9\nkind=certificate\ndescription=\npath=C:"
                        "\\B\xFCro\\Caf\xE9.crt\nAdded the certificate 1:10.0.0.9.\n");
}

// A name the code page cannot hold is refused in a message box over the chooser, which
// stays open for another choice.
class DesktopChooserRefusal : public DesktopKeyFiles {};

TEST_F(DesktopChooserRefusal, ANameTheCodePageCannotHoldIsRefusedAndTheChooserStays) {
    const std::string name = "\xE8\xA1\xA8.key"; // U+8868 has no form in 1252
    std::filesystem::create_directories(root() + "/drive_c");
    std::ofstream(root() + "/drive_c/" + name) << "key";
    set_password("secret");
    start({"addkey"});
    std::string chooser;
    ASSERT_TRUE(focus_on("Open", chooser));
    type_path(chooser, root() + "/drive_c/" + name);
    key("Return");
    std::string box;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const std::string& window : windows_named("Open")) {
                box = window != chooser ? window : box;
            }
            return !box.empty();
        },
        "a message box over the chooser"))
        << errors();
    focus(box);
    key("Return");
    ASSERT_TRUE(
        wait_until([&] { return windows_named("Open").size() == 1; }, "the message box to go"));
    // The chooser is still there; leaving it cancels.
    ASSERT_EQ(windows_named("Open"), std::vector<std::string>{chooser});
    focus(chooser);
    key("Escape"); // the location field
    key("Escape"); // the chooser
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(output(), "result=1\nCancelled: nothing was changed.\n");
}

// Typing in the process code page: what the model receives (printed byte for byte with
// --raw) and what the entry shows, seen through its own copy and paste, which take the
// entry's text as GTK holds it back to the model.
class DesktopCodePageTyping : public DesktopKeyFiles {
protected:
    struct Step {
        bool isKey; // a key by name, or text typed
        std::string what;
    };
    std::string described(const std::string& codePage, const std::vector<Step>& steps) {
        // The same key each time, stored again under the description typed.
        start({"--raw", "addkey", "--address", "10.0.0.1", "--replace"},
              {{"VORN_CODEPAGE", codePage}, {"GTK_A11Y", "atk"}});
        const std::string chooser = wait_window("Open");
        EXPECT_FALSE(chooser.empty()) << errors();
        EXPECT_TRUE(lists_a_file()) << errors();
        focus(chooser);
        key("Return");
        const std::string dialog = wait_window("Private Key Information");
        EXPECT_FALSE(dialog.empty()) << errors();
        focus(dialog);
        for (const Step& step : steps) {
            step.isKey ? key(step.what) : type(step.what);
        }
        key("Return");
        EXPECT_EQ(finish(), 0) << errors();
        const std::string out = output();
        const std::size_t at = out.find("description=");
        return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
    }
};

TEST_F(DesktopCodePageTyping, TypedTextReachesTheModelInTheCodePageAndIsShownBack) {
    std::filesystem::create_directories(root() + "/drive_c");
    if (!x25519_key(root() + "/drive_c/DH.KEY")) {
        GTEST_SKIP() << "openssl could not make an X25519 key (is it installed?)";
    }
    set_password("secret");
    const std::string euro = "\xE2\x82\xAC";
    const std::string hyo = "\xE8\xA1\xA8"; // 0x95 0x5C in 932
    const std::vector<Step> copyAllToEnd = {
        {true, "ctrl+a"}, {true, "ctrl+c"}, {true, "End"}, {true, "ctrl+v"}};
    const struct {
        const char* codePage;
        std::vector<Step> steps;
        std::string description;
    } cases[] = {
        // The euro sign is 0x80 in 1252; the entry shows it as the euro sign again.
        {"1252",
         {{false, euro + "5"}},
         "description=\x80"
         "5"},
        {"1252",
         [&] {
             std::vector<Step> steps{{false, euro}};
             steps.insert(steps.end(), copyAllToEnd.begin(), copyAllToEnd.end());
             return steps;
         }(),
         "description=\x80\x80"},
        // A character 1252 cannot hold is refused; the rest is typed.
        {"1252", {{false, "a" + hyo + "b"}}, "description=ab"},
        // A double-byte character is two bytes of the model and one character of the
        // entry: the caret moves over it, Backspace takes it whole.
        {"932",
         {{false, hyo + "B"}, {true, "Left"}, {false, "A"}},
         "description=\x95\x5C"
         "AB"},
        {"932", {{false, "A" + hyo + "B"}, {true, "Left"}, {true, "BackSpace"}}, "description=AB"},
        {"932",
         [&] {
             std::vector<Step> steps{{false, hyo}};
             steps.insert(steps.end(), copyAllToEnd.begin(), copyAllToEnd.end());
             return steps;
         }(),
         "description=\x95\x5C\x95\x5C"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.codePage) + " " + each.description);
        EXPECT_EQ(described(each.codePage, each.steps), each.description);
    }
}

TEST_F(DesktopKeyFiles, ACertificatesChangedDescriptionIsStoredByTheKeyManager) {
    set_password("pass");
    ASSERT_EQ(login("pass"), KMI_OK);
    start({"show", "--kind", "1", "--nsid", "1", "--node", "c0a80101", "--attr", "DESCRIPTION=Old",
           "--attr", "ISSUER=Lab"});
    std::string dialog;
    ASSERT_TRUE(focus_on("Public Certificate Information", dialog));
    // The description has the focus with its text selected: typing replaces it.
    type("Office gateway");
    key("Return");
    EXPECT_EQ(finish(), 0);
    EXPECT_NE(keymgrd().show().output.find("value=\"Office gateway\""), std::string::npos)
        << keymgrd().show().output;
}

TEST_F(DesktopKeyFiles, AnEditsOwnMenuActsThroughTheModel) {
    set_password("pass");
    ASSERT_EQ(login("pass"), KMI_OK);
    start({"show", "--kind", "1", "--nsid", "1", "--node", "c0a80101", "--attr", "DESCRIPTION=Old",
           "--attr", "ISSUER=Lab"});
    std::string dialog;
    ASSERT_TRUE(focus_on("Public Certificate Information", dialog));
    key("End"); // nothing selected now: typing would add to "Old"
    // The description edit (97,63 220x14 dialog units) in a 501 x 302 pixel client area.
    const auto [x, y] = client_point(geometry(dialog), 501, 302, 310, 113);
    // The menu is shown, the item chosen, and the menu gone before the next step.
    const std::string before = windows_shown();
    const auto menuItem = [&, x = x, y = y](const char* accessKey) {
        xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "3"});
        ASSERT_TRUE(wait_until([&] { return windows_shown() != before; }, "the edit's menu"));
        key(accessKey);
        ASSERT_TRUE(wait_until([&] { return windows_shown() == before; }, "the menu to close"));
    };
    menuItem("a"); // Select _All
    menuItem("d"); // _Delete
    type("Fresh");
    key("Return");
    EXPECT_EQ(finish(), 0);
    EXPECT_NE(keymgrd().show().output.find("value=\"Fresh\""), std::string::npos)
        << keymgrd().show().output;
}

} // namespace
} // namespace vorn::test
