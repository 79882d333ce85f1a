// The Set Password and Create Private Key dialogs on a real terminal.
#include <filesystem>
#include <utility>

#include "openssl_files.h"
#include "terminal_fixture.h"

namespace {

using vorn::test::TerminalTest;

class TerminalPassword : public TerminalTest {
protected:
    kmi_err login(const char* password) {
        vorn::test::KeymgrSession client;
        return client->login(0, password);
    }
};

TEST_F(TerminalPassword, APasswordIsSetThenChanged) {
    start("passwd");
    ASSERT_TRUE(pane().wait_for("Set Password")) << pane().screen();
    for (const char* text : {"Old Password:", "New Password:", "Confirm Password:", "< OK >"}) {
        EXPECT_TRUE(pane().wait_for(text)) << text;
    }
    // Set mode: the old field is greyed and the focus starts in the new one.
    pane().literal("alpha1");
    pane().keys({"Tab"});
    pane().literal("alpha1");
    ASSERT_TRUE(pane().wait_for("[******  "));
    EXPECT_EQ(pane().screen().find("alpha1"), std::string::npos) << "a password showed";
    pane().keys({"Enter"});
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "result=0\nThe password is set; the key manager is unlocked.\n")
        << "no password printed unless asked";
    expect_terminal_sane();
    EXPECT_NE(keymgrd().show().output.find("password=set"), std::string::npos);

    std::filesystem::remove(root() + "/status.txt");
    std::filesystem::remove(root() + "/pid");
    start("passwd --change --print-passwords");
    ASSERT_TRUE(pane().wait_for("Set Password"));
    pane().literal("alpha1");
    pane().keys({"Tab"});
    pane().literal("beta22");
    pane().keys({"Tab"});
    pane().literal("beta22");
    pane().keys({"Enter"});
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "result=0\nnew_password=beta22\nold_password=alpha1\nThe password is "
                        "changed; the key manager is unlocked.\n");
    expect_terminal_sane();
    EXPECT_EQ(login("beta22"), KMI_OK);
    EXPECT_NE(login("alpha1"), KMI_OK);
}

TEST_F(TerminalPassword, AMismatchedConfirmationIsReportedAndTheFieldsEmptied) {
    start("passwd");
    ASSERT_TRUE(pane().wait_for("Confirm Password:"));
    pane().literal("one");
    pane().keys({"Tab"});
    pane().literal("two");
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Password Confirmation Failed!")) << pane().screen();
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_gone("Password Confirmation Failed!"));
    EXPECT_EQ(pane().screen().find("[***"), std::string::npos) << pane().screen();
    pane().keys({"Escape"});
    EXPECT_EQ(finish(), 1);
    expect_terminal_sane();
}

// In code page 932 a double-byte character that does not fit a password field whole is
// refused whole, and one the dialog would cut in half goes whole: the fields agree and the
// dialog ends with OK.
TEST_F(TerminalPassword, ADoubleByteCharacterAtTheLimitLeavesTheDialogAbleToFinish) {
    const std::string hyo = "\xE8\xA1\xA8"; // 0x95 0x5C in 932
    const std::string fifteen = "[" + std::string(15, '*') + " ";
    const auto fields = [&](const std::string& shown) {
        const std::string screen = pane().screen();
        int count = 0;
        for (auto at = screen.find(shown); at != std::string::npos;
             at = screen.find(shown, at + 1)) {
            ++count;
        }
        return count;
    };
    start_program(std::string("env VORN_CODEPAGE=932 ") + VORNCONFIG, "passwd");
    ASSERT_TRUE(pane().wait_for("Confirm Password:")) << pane().screen();
    pane().literal("abcdefghijklmno" + hyo); // one byte of room left for two
    ASSERT_TRUE(pane().wait_for(fifteen)) << pane().screen();
    pane().keys({"Tab"});
    pane().literal("abcdefghijklmn" + hyo); // sixteen bytes: cut to fourteen, not fifteen
    ASSERT_TRUE(pane().wait_for("[" + std::string(14, '*') + " ")) << pane().screen();
    pane().keys({"End"}); // the dialog's rewrite of the field put the caret at its start
    pane().literal("o");
    ASSERT_TRUE(vorn::test::wait_until([&] { return fields(fifteen) == 2; }, "both fields full"))
        << pane().screen();
    pane().keys({"Enter"});
    EXPECT_EQ(finish(), 0) << pane().screen();
    expect_terminal_sane();
    EXPECT_EQ(login("abcdefghijklmno"), KMI_OK);
}

// The counter's line shows no more bits needed.
bool bits_complete(const vorn::test::TmuxSession& pane) {
    return vorn::test::wait_until(
        [&] {
            const std::string screen = pane.screen();
            const auto at = screen.find("Random Bits Needed:");
            return at != std::string::npos &&
                   screen.substr(at, screen.find('\n', at) - at).find(" 0") != std::string::npos;
        },
        "no more random bits needed");
}

class TerminalGenKey : public TerminalTest {
protected:
    // Moves the mouse over the dialog's free surface until the random data is complete.
    void gather_random_data() {
        int column = 0;
        int row = 0;
        ASSERT_TRUE(pane().find("Move the mouse", column, row));
        // The free surface above the text; the text itself lets the mouse through too.
        std::string moves;
        for (int i = 0; i < 300; ++i) {
            const int x = column + 1 + (i * 7) % 40;
            const int y = row - 2 + i % 3;
            moves += "\033[<35;" + std::to_string(x + 1) + ";" + std::to_string(y + 1) + "M";
            if (i == 100) {
                pane().literal(moves);
                moves.clear();
                ASSERT_TRUE(pane().wait_gone("4096")) << "the counter did not go down";
            }
        }
        pane().literal(moves);
        ASSERT_TRUE(bits_complete(pane())) << pane().screen();
    }
};

TEST_F(TerminalGenKey, MouseMotionGathersTheRandomDataUntilOkTakesEnter) {
    set_password("pass");
    start("genkey");
    ASSERT_TRUE(pane().wait_for("Create Private Key"));
    ASSERT_TRUE(pane().wait_for("4096"));
    pane().literal("office key");
    // OK stays greyed until the data is complete: Enter does nothing yet.
    pane().keys({"Enter"});
    gather_random_data();
    pane().keys({"Enter"});
    EXPECT_EQ(finish(), 0);
    const std::string out = output();
    EXPECT_EQ(out.rfind("result=0\nname=8:", 0), 0U) << out;
    EXPECT_NE(out.find("\ndescription=office key\n"), std::string::npos) << out;
    expect_terminal_sane();
}

// With the pointer on the keys each press is a stroke of mouse moves over the dialog's own
// surface, wrapping round at its edges: a key held down (its repeats) or letters struck at
// random gather the 4096 bits in 33 presses (256 moves, and one more to enable OK), where
// a mouse move a press took 257.
TEST_F(TerminalGenKey, AHeldKeyOrStruckLettersGatherTheDataInFewPresses) {
    set_password("pass");
    const std::string letters = "qpwoeirutyalskdjfhgzmxncbvqpwoeiru";
    const struct {
        const char* what;
        std::vector<std::string> keys; // by name; empty: the letters typed
    } cases[] = {
        {"Right held down", std::vector<std::string>(34, "Right")},
        {"letters", {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        std::filesystem::remove(root() + "/status.txt");
        start("genkey");
        ASSERT_TRUE(pane().wait_for("Create Private Key"));
        ASSERT_TRUE(pane().wait_for("F2: arrow keys move the pointer")) << pane().screen();
        pane().literal("console key");
        pane().keys({"F2"});
        ASSERT_TRUE(pane().wait_for("move the pointer")) << pane().screen();
        if (entry.keys.empty()) {
            pane().literal(letters);
        } else {
            pane().keys(entry.keys);
        }
        ASSERT_TRUE(bits_complete(pane())) << pane().screen();
        pane().keys({"Enter"});
        EXPECT_EQ(finish(), 0) << pane().screen();
        const std::string out = output();
        EXPECT_EQ(out.rfind("result=0\nname=8:", 0), 0U) << out;
        EXPECT_NE(out.find("\ndescription=console key\n"), std::string::npos) << out;
    }
    expect_terminal_sane();
}

TEST_F(TerminalGenKey, AKeyManagerStoppedWhileTheDialogIsOpenIsReported) {
    set_password("pass");
    start("genkey 2>" + root() + "/err.txt");
    ASSERT_TRUE(pane().wait_for("Create Private Key"));
    ASSERT_TRUE(keymgrd().stop());
    pane().keys({"F2"});
    pane().keys(std::vector<std::string>(40, "Right"));
    ASSERT_TRUE(bits_complete(pane())) << pane().screen();
    pane().keys({"Enter"});
    EXPECT_EQ(finish(), 2);
    EXPECT_EQ(output(), "result=-1\n");
    EXPECT_EQ(read(root() + "/err.txt"), "vornconfig: the key manager does not answer at " +
                                             socket_path() +
                                             " (is keymgrd running?); no key was created\n");
}

// Typed in UTF-8, held in the code page (1252 here), drawn and printed in UTF-8 again; with
// --raw the code page's bytes come out.
TEST_F(TerminalGenKey, AnAccentedDescriptionComesBackAsTheSameText) {
    set_password("pass");
    const std::string typed = "B\xC3\xBCro caf\xC3\xA9";
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "--raw" : "in the locale's encoding");
        std::filesystem::remove(root() + "/status.txt");
        start(raw ? "--raw genkey" : "genkey");
        ASSERT_TRUE(pane().wait_for("Create Private Key"));
        pane().literal(typed);
        ASSERT_TRUE(pane().wait_for("[" + typed)) << pane().screen();
        gather_random_data();
        pane().keys({"Enter"});
        EXPECT_EQ(finish(), 0);
        const std::string out = output();
        EXPECT_EQ(out.rfind("result=0\nname=8:", 0), 0U) << out;
        EXPECT_NE(
            out.find("\ndescription=" + (raw ? std::string("B\xFCro caf\xE9") : typed) + "\n"),
            std::string::npos)
            << out;
    }
}

// A character the code page cannot hold is refused as it is typed: the rest goes in.
TEST_F(TerminalGenKey, ACharacterTheCodePageCannotHoldIsNotTyped) {
    set_password("pass");
    start("genkey");
    ASSERT_TRUE(pane().wait_for("Create Private Key"));
    pane().literal("a\xE8\xA1\xA8"
                   "b"); // U+8868 has no form in 1252
    ASSERT_TRUE(pane().wait_for("[ab")) << pane().screen();
    pane().keys({"Escape"});
    EXPECT_EQ(finish(), 1);
}

class TerminalCertificate : public TerminalTest {};

TEST_F(TerminalCertificate, ADescriptionChangedOnTheTerminalReachesTheKeyManager) {
    set_password("pass");
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->login(0, "pass"), KMI_OK);
    }
    start("show --kind 1 --nsid 1 --node c0a80101 --attr DESCRIPTION=Old --attr ISSUER=Lab");
    ASSERT_TRUE(pane().wait_for("Public Certificate Information")) << pane().screen();
    EXPECT_TRUE(pane().wait_for("Attribute Name"));
    EXPECT_TRUE(pane().wait_for("ISSUER"));
    // Each label on its field's row: the field's text follows it on the same line.
    const std::string screen = pane().screen();
    for (const auto& [label, field] :
         {std::pair{"Name:", "["}, std::pair{"Description:", "[Old"}}) {
        const std::size_t at = screen.find(label);
        ASSERT_NE(at, std::string::npos) << screen;
        const std::size_t lineEnd = screen.find('\n', at);
        EXPECT_NE(screen.substr(at, lineEnd - at).find(field), std::string::npos)
            << label << " is not on its field's row:\n"
            << screen;
    }
    // The description field has the focus with its text selected: typing replaces it.
    pane().literal("Office gateway");
    ASSERT_TRUE(pane().wait_for("Office gateway"));
    pane().keys({"Enter"});
    EXPECT_EQ(finish(), 0);
    expect_terminal_sane();
    EXPECT_NE(keymgrd().show().output.find("value=\"Office gateway\""), std::string::npos)
        << keymgrd().show().output;
}

// A fingerprint is longer than its column: cut there, it shows whole on lines of its own
// once its row is the current one of the focused list.
TEST_F(TerminalCertificate, ALongValueShowsWholeOnItsOwnLinesWhenItsRowIsCurrent) {
    set_password("pass");
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->login(0, "pass"), KMI_OK);
    }
    std::string value;
    for (int i = 0; i < 32; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : ":%02X", (i * 37 + 11) & 0xff);
        value += digits;
    }
    start("show --kind 1 --nsid 1 --node c0a80101 --attr DESCRIPTION=Old --attr FINGERPRINT=" +
          value);
    ASSERT_TRUE(pane().wait_for("Public Certificate Information")) << pane().screen();
    const std::string tail = value.substr(value.size() - 17);
    EXPECT_TRUE(pane().wait_for("FINGERPRINT"));
    EXPECT_EQ(pane().screen().find(tail), std::string::npos) << pane().screen();
    // The list after the description; Down makes the fingerprint's row the current one.
    pane().keys({"Tab", "Down"});
    EXPECT_TRUE(pane().wait_for(tail)) << pane().screen();
    pane().keys({"Escape"}); // the dialog only shows: closing it is its result
    EXPECT_EQ(finish(), 0);
}

// The key manager keeps a certificate's name in UTF-8; the dialog shows it in the code page
// (1252 here), "?" for a character the code page cannot hold.
TEST_F(TerminalCertificate, AStoredNameShowsInTheCodePageWithAQuestionMarkForTheRest) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    set_password("pass");
    ASSERT_TRUE(vorn::test::make_certificate(
        root(), "utf8", "/O=M\xC3\xBCller \xE6\x9D\xB1/CN=10.7.0.6", {"-utf8", "-days", "30"}));
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->login(0, "pass"), KMI_OK);
        kmi_addition addition;
        addition.data = vorn::test::read_file(root() + "/utf8.pem");
        addition.nsid = 1;
        kmi_added added;
        ASSERT_EQ(client->entryAdd(addition, added), KMI_OK) << added.message;
    }
    start("show 1:10.7.0.6");
    ASSERT_TRUE(pane().wait_for("Public Certificate Information")) << pane().screen();
    EXPECT_TRUE(pane().wait_for("O = M\xC3\xBCller ?, CN = 10.7.0.6")) << pane().screen();
    pane().keys({"Escape"});
    EXPECT_EQ(finish(), 0);
}

TEST_F(TerminalCertificate, CaretKeysEditTheDescriptionAnywhere) {
    set_password("pass");
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->login(0, "pass"), KMI_OK);
    }
    start("show --kind 1 --nsid 1 --node c0a80101 --attr DESCRIPTION=Old");
    ASSERT_TRUE(pane().wait_for("Public Certificate Information")) << pane().screen();
    // Typing replaces the selected text; then the caret goes to either end and back.
    pane().literal("world");
    ASSERT_TRUE(pane().wait_for("[world"));
    pane().keys({"Home"});
    pane().literal("hello ");
    pane().keys({"End"});
    pane().literal("!!");
    pane().keys({"BSpace", "Home", "DC"});
    pane().literal("H");
    pane().keys({"End", "Left"});
    pane().literal("?");
    ASSERT_TRUE(pane().wait_for("[Hello world?!")) << pane().screen();
    pane().keys({"Enter"});
    EXPECT_EQ(finish(), 0);
    expect_terminal_sane();
    EXPECT_NE(keymgrd().show().output.find("value=\"Hello world?!\""), std::string::npos)
        << keymgrd().show().output;
}

// In code page 932 a Japanese character is typed, stepped over and erased whole: the field
// draws each character as itself and holds nothing once they are erased.
TEST_F(TerminalCertificate, JapaneseCharactersAreTypedSteppedOverAndErasedWhole) {
    set_password("pass");
    {
        vorn::test::KeymgrSession client;
        ASSERT_EQ(client->login(0, "pass"), KMI_OK);
    }
    const std::string hyo = "\xE8\xA1\xA8"; // 0x95 0x5C in 932: its trail byte is a backslash
    const std::string a = "\xE3\x82\xA2";   // 0x83 0x41: its trail byte is the letter A
    const std::string replacement = "\xEF\xBF\xBD";
    start_program(std::string("env VORN_CODEPAGE=932 ") + VORNCONFIG,
                  "show --kind 1 --nsid 1 --node c0a80101 --attr DESCRIPTION=Old");
    ASSERT_TRUE(pane().wait_for("Public Certificate Information")) << pane().screen();
    pane().literal(hyo + a);
    ASSERT_TRUE(pane().wait_for("[" + hyo + a)) << pane().screen();
    pane().keys({"Left"});
    pane().literal("x");
    ASSERT_TRUE(pane().wait_for("[" + hyo + "x" + a)) << pane().screen();
    pane().keys({"BSpace", "BSpace"});
    ASSERT_TRUE(pane().wait_for("[" + a)) << pane().screen();
    pane().keys({"Home", "DC"});
    pane().literal("ok");
    ASSERT_TRUE(pane().wait_for("[ok ")) << pane().screen();
    EXPECT_EQ(pane().screen().find(replacement), std::string::npos) << pane().screen();
    pane().keys({"Enter"});
    EXPECT_EQ(finish(), 0);
    expect_terminal_sane();
    EXPECT_NE(keymgrd().show().output.find("value=\"ok\""), std::string::npos)
        << keymgrd().show().output;
}

class TerminalKeyFile : public TerminalTest {};

TEST_F(TerminalKeyFile, ACertificateFileIsChosenThroughTheFileDialog) {
    std::filesystem::create_directories(root() + "/drive_c/Certs");
    const vorn::test::ProgramRun made = vorn::test::run_program(
        {"/bin/sh", "-c",
         "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout /dev/null "
         "-subj /CN=gateway -addext subjectAltName=IP:10.1.2.3 -out '" +
             root() + "/drive_c/Certs/gw.crt' 2>/dev/null"});
    if (made.status != 0) {
        GTEST_SKIP() << "openssl could not make a certificate (is it installed?)";
    }
    std::ofstream(root() + "/drive_c/notes.txt") << "not listed";
    set_password("pass");
    start("addkey --kind 1");
    // The home folder, as the host names it.
    ASSERT_TRUE(pane().wait_for("Look in: " + root() + "/drive_c ")) << pane().screen();
    EXPECT_TRUE(pane().wait_for("Files of type: Certificates (*.crt)"));
    EXPECT_TRUE(pane().wait_for("Certs/"));
    EXPECT_EQ(pane().screen().find("notes.txt"), std::string::npos) << "the pattern let it in";
    // Into the folder by its name, then the file by the keys.
    pane().literal("certs");
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("gw.crt")) << pane().screen();
    pane().keys({"Down", "Down"});
    ASSERT_TRUE(pane().wait_for("[gw.crt"));
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Public Certificate Information")) << pane().screen();
    pane().literal("gateway");
    pane().keys({"Tab", "Space"});
    ASSERT_TRUE(pane().wait_for("|IPv4 Address"));
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_gone("|IPv4 Address"));
    pane().keys({"Enter"});
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "result=0\nname=1:10.1.2.3\nkind=certificate\ndescription=gateway\n"
                        "path=C:\\Certs\\gw.crt\nAdded the certificate 1:10.1.2.3.\n");
    expect_terminal_sane();
}

// Tab goes on through the file types: after the dialog's own, PEM, DER, CER, public values
// and all files, each listing what it lets through.
TEST_F(TerminalKeyFile, TabGoesOnThroughTheFileTypes) {
    for (const char* name :
         {"gw.crt", "mine.pem", "peer.der", "peer.cer", "peer.pub", "notes.txt"}) {
        std::ofstream(root() + "/drive_c/" + name) << "x";
    }
    set_password("pass");
    start("addkey --kind 1");
    ASSERT_TRUE(pane().wait_for("Files of type: Certificates (*.crt)")) << pane().screen();
    const struct {
        const char* type;
        const char* listed;
    } types[] = {
        {"PEM files (*.pem)", "mine.pem"},         {"DER files (*.der)", "peer.der"},
        {"Certificate files (*.cer)", "peer.cer"}, {"Public values (*.pub)", "peer.pub"},
        {"All files (*.*)", "notes.txt"},          {"Certificates (*.crt)", "gw.crt"},
    };
    for (const auto& entry : types) {
        pane().keys({"Tab"});
        ASSERT_TRUE(pane().wait_for(std::string("Files of type: ") + entry.type))
            << pane().screen();
        EXPECT_TRUE(pane().wait_for(entry.listed)) << pane().screen();
    }
    EXPECT_EQ(pane().screen().find("mine.pem"), std::string::npos) << pane().screen();
    pane().keys({"Escape"});
    EXPECT_EQ(finish(), 1);
}

// A name that names no file is refused in the dialog as it is given, before anything else
// is asked; the dialog stays for another name.
TEST_F(TerminalKeyFile, AMissingNameIsRefusedInTheDialogAtOnce) {
    std::filesystem::create_directories(root() + "/drive_c/Peers");
    std::ofstream(root() + "/drive_c/Peers/gw.pub") << "not a public value";
    set_password("pass");
    start("addkey --kind 1");
    ASSERT_TRUE(pane().wait_for("Look in: " + root() + "/drive_c ")) << pane().screen();
    pane().literal("Peers/absent.pub");
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("No file \"Peers/absent.pub\" here")) << pane().screen();
    EXPECT_EQ(pane().screen().find("Information"), std::string::npos) << pane().screen();
    pane().keys({"Escape"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(output(), "result=1\nCancelled: nothing was changed.\n");
}

// In one run of the menu the second file dialog opens where the first file was chosen,
// though what followed was cancelled.
TEST_F(TerminalKeyFile, TheNextFileDialogOpensWhereTheLastFileWasChosen) {
    std::filesystem::create_directories(root() + "/drive_c/Certs");
    std::ofstream(root() + "/drive_c/Certs/gw.crt") << "chosen, never read";
    set_password("pass");
    start("");
    ASSERT_TRUE(pane().wait_for("Choose 1-9, m, l or s:")) << pane().screen();
    pane().literal("5");
    ASSERT_TRUE(pane().wait_for("Address:")) << pane().screen();
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Look in: " + root() + "/drive_c ")) << pane().screen();
    pane().literal("Certs/gw.crt");
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Public Certificate Information")) << pane().screen();
    pane().keys({"Escape"});
    ASSERT_TRUE(pane().wait_for("Cancelled: nothing was changed.")) << pane().screen();
    ASSERT_TRUE(pane().wait_gone("Address:")) << pane().screen();
    pane().literal("5");
    ASSERT_TRUE(pane().wait_for("Address:")) << pane().screen();
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Look in: " + root() + "/drive_c/Certs ")) << pane().screen();
    pane().keys({"Escape"});
    ASSERT_TRUE(pane().wait_for("Choose 1-9, m, l or s:")) << pane().screen();
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
    expect_terminal_sane();
}

TEST_F(TerminalKeyFile, CancellingTheFileDialogGivesTheTerminalBack) {
    set_password("pass");
    start("addkey");
    ASSERT_TRUE(pane().wait_for("Files of type: Private Keys (dh.key)"));
    int column = 0;
    int row = 0;
    ASSERT_TRUE(pane().find("[ Cancel ]", column, row));
    pane().click(column + 2, row);
    EXPECT_EQ(finish(), 1);
    expect_terminal_sane();
}

} // namespace
