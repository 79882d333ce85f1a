// The login dialog on a real terminal: drawn from its template, typed into, clicked,
// and the terminal given back whatever way the program ends.
#include <csignal>

#include "terminal_fixture.h"
#include "tolvak32.h"

namespace {

using vorn::test::TerminalTest;

class TerminalLogin : public TerminalTest {};

TEST_F(TerminalLogin, DrawsTheDialogWithItsTextsAndCancelsWithEscape) {
    set_password("pass"); // a login needs a password to log in to
    start("login");
    ASSERT_TRUE(pane().wait_for("PC-VORN Login")) << pane().screen();
    const std::string screen = pane().screen();
    for (const char* text :
         {"Enter your PC-VORN password.", "Password:", "< OK >", "[ Cancel ]", "[?]", "[x]"}) {
        EXPECT_NE(screen.find(text), std::string::npos) << text << " missing:\n" << screen;
    }
    // The template's title is replaced before the dialog shows.
    EXPECT_EQ(screen.find("Quorvane"), std::string::npos);
    pane().keys({"Escape"});
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(output(), "result=1\nCancelled: not logged in.\n");
    expect_terminal_sane();
}

TEST_F(TerminalLogin, AWrongPasswordIsRejectedThenTheRightOneUnlocks) {
    set_password("right horse");
    start("login");
    ASSERT_TRUE(pane().wait_for("Enter your PC-VORN password."));
    pane().literal("wrong");
    ASSERT_TRUE(pane().wait_for("[*****"));
    pane().keys({"Enter"});
    ASSERT_TRUE(
        pane().wait_for("The password entered is incorrect. Please enter the correct password."))
        << pane().screen();
    EXPECT_TRUE(pane().wait_for("PC-VORN Security for TCP/IP"));
    EXPECT_TRUE(pane().wait_for("(!)"));
    EXPECT_EQ(pane().screen().find("wrong"), std::string::npos) << "the password showed";
    // The login waits on the person now, not on work: no busy mark beside the box.
    EXPECT_EQ(pane().screen().find("Busy..."), std::string::npos) << pane().screen();
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_gone("The password entered is incorrect."));
    // The rejected text stays, selected, so typing replaces it.
    pane().literal("right horse");
    ASSERT_TRUE(pane().wait_for("[***********"));
    pane().keys({"Enter"});
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "result=0\nLogged in to the key manager.\n");
    // The key manager took the login: it now allows a certificate edit.
    vorn::test::KeymgrSession client;
    vorn_name_t name{};
    name.nsid = 1;
    name.node.length = 4;
    Xstring attrName("DESCRIPTION");
    Xstring attrValue("after login");
    vorn_attrib attribute(VORN_ATTR_TEXT, attrName, attrValue);
    vorn_attrib* list = &attribute;
    EXPECT_EQ(client->certEdit(name, &list), KMI_OK);
    expect_terminal_sane();
}

TEST_F(TerminalLogin, MouseClickOnCancelEndsTheDialog) {
    set_password("pass"); // a login needs a password to log in to
    start("login");
    ASSERT_TRUE(pane().wait_for("[ Cancel ]"));
    int column = 0;
    int row = 0;
    ASSERT_TRUE(pane().find("[ Cancel ]", column, row));
    pane().move_to(column + 3, row);
    pane().click(column + 3, row);
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(output(), "result=1\nCancelled: not logged in.\n");
    expect_terminal_sane();
}

// A button fires when the left button comes up over it, as on the desktop: a press alone,
// or a press taken away before the release, does nothing.
TEST_F(TerminalLogin, AButtonFiresOnReleaseOverItOnly) {
    set_password("pass"); // a login needs a password to log in to
    start("login");
    ASSERT_TRUE(pane().wait_for("[ Cancel ]"));
    int column = 0;
    int row = 0;
    ASSERT_TRUE(pane().find("[ Cancel ]", column, row));
    pane().mouse(0, column + 3, row, true);
    pane().literal("x"); // still open, the password field still has the focus
    ASSERT_TRUE(pane().wait_for("[*")) << pane().screen();
    pane().mouse(0, 0, 0, false);
    pane().literal("y");
    ASSERT_TRUE(pane().wait_for("[**")) << pane().screen();
    pane().mouse(0, column + 3, row, true);
    pane().mouse(0, column + 3, row, false);
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(output(), "result=1\nCancelled: not logged in.\n");
    expect_terminal_sane();
}

// The caption's help box and F1 show the dialog's own help in a box that Enter closes; the
// dialog is then as it was.
TEST_F(TerminalLogin, ACloseBoxClickCancelsAndHelpShowsTheDialogsOwn) {
    set_password("pass"); // a login needs a password to log in to
    start("login");
    ASSERT_TRUE(pane().wait_for("[x]"));
    int column = 0;
    int row = 0;
    ASSERT_TRUE(pane().find("[?]", column, row));
    pane().click(column + 1, row);
    ASSERT_TRUE(pane().wait_for("Unlocks the key manager")) << pane().screen();
    EXPECT_TRUE(pane().wait_for("Keys: Alt+P")) << pane().screen();
    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_gone("Unlocks the key manager")) << pane().screen();
    pane().keys({"F1"});
    ASSERT_TRUE(pane().wait_for("Unlocks the key manager")) << pane().screen();
    pane().keys({"Escape"});
    ASSERT_TRUE(pane().wait_gone("Unlocks the key manager")) << pane().screen();
    pane().literal("x");
    // The typed character reached the field.
    ASSERT_TRUE(pane().wait_for("[*"));
    ASSERT_TRUE(pane().find("[x]", column, row));
    pane().click(column + 1, row);
    EXPECT_EQ(finish(), 1);
    expect_terminal_sane();
}

// The key hints on the last line fit the terminal whole: one that does not fit is left out,
// never cut, from the least needed up.
TEST_F(TerminalLogin, TheKeyHintsFitTheTerminalWhole) {
    set_password("pass"); // a login needs a password to log in to
    start("login");
    ASSERT_TRUE(pane().wait_for("[ Cancel ]"));
    const struct {
        int columns;
        const char* hints;
    } cases[] = {
        {80, "Tab/Shift+Tab: move  Esc: cancel  F2: arrow keys move the pointer  Space: press"},
        {100, "Tab/Shift+Tab: move  Esc: cancel  F2: arrow keys move the pointer  Enter: default "
              "button  F1: help"},
        {160, "Tab/Shift+Tab: move  Esc: cancel  F2: arrow keys move the pointer  Enter: default "
              "button  Space: press  F1: help  Alt+letter: go to  Ctrl+P: as F2"},
    };
    for (const auto& entry : cases) {
        pane().tmux({"resize-window", "-x", std::to_string(entry.columns), "-y", "24"});
        ASSERT_TRUE(pane().wait_for(entry.hints)) << entry.columns << ":\n" << pane().screen();
        std::string screen = pane().screen();
        while (!screen.empty() && (screen.back() == '\n' || screen.back() == ' ')) {
            screen.pop_back();
        }
        EXPECT_EQ(screen.substr(screen.rfind('\n') + 1), entry.hints) << entry.columns;
    }
    pane().keys({"Escape"});
    EXPECT_EQ(finish(), 1);
}

TEST_F(TerminalLogin, AResizeRedrawsAndASmallTerminalScalesTheDialogDown) {
    set_password("pass"); // a login needs a password to log in to
    start("login");
    ASSERT_TRUE(pane().wait_for("[ Cancel ]"));
    // Smaller than the dialog's own 49 x 16 cells.
    pane().tmux({"resize-window", "-x", "44", "-y", "13"});
    ASSERT_TRUE(vorn::test::wait_until(
        [&] {
            int column = 0;
            int row = 0;
            return pane().find("[ Cancel ]", column, row) && row < 12 && column < 44;
        },
        "the dialog scaled down to 44 x 13"))
        << pane().screen();
    EXPECT_TRUE(pane().wait_for("PC-VORN Login"));
    pane().keys({"Escape"});
    EXPECT_EQ(finish(), 1);
    expect_terminal_sane();
}

class TerminalSignal : public TerminalTest, public ::testing::WithParamInterface<int> {};

TEST_P(TerminalSignal, TheTerminalIsGivenBackWhenTheProgramIsKilled) {
    set_password("pass"); // a login needs a password to log in to
    start("login");
    ASSERT_TRUE(pane().wait_for("PC-VORN Login"));
    const pid_t pid = running_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, GetParam()), 0);
    // The signal went on to end the program as it would have; under AddressSanitizer its
    // own SIGSEGV handler reports and exits instead.
    const int status = finish();
#if defined(__SANITIZE_ADDRESS__)
    if (GetParam() == SIGSEGV) {
        EXPECT_NE(status, 0);
    } else {
        EXPECT_EQ(status, 128 + GetParam());
    }
#else
    EXPECT_EQ(status, 128 + GetParam());
#endif
    expect_terminal_sane();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGSEGV, SIGABRT),
                         [](const auto& signal) {
                             return std::string(sigabbrev_np(signal.param));
                         });

class TerminalMenu : public TerminalTest {};

TEST_F(TerminalMenu, RunsADialogShowsItsResultAndQuitsWithQ) {
    set_password("pass"); // a login needs a password to log in to
    start("");
    ASSERT_TRUE(pane().wait_for("PC-VORN configuration"));
    pane().literal("1");
    ASSERT_TRUE(pane().wait_for("Enter your PC-VORN password."));
    pane().keys({"Escape"});
    ASSERT_TRUE(pane().wait_for("Cancelled: not logged in."));
    EXPECT_TRUE(pane().wait_for("Log in to the key manager:"));
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
    expect_terminal_sane();
}

TEST_F(TerminalMenu, ARedrawAfterAResizeFitsFortyBySixteen) {
    set_password("pass"); // a login needs a password to log in to
    start("");
    ASSERT_TRUE(pane().wait_for("Choose 1-9, m, l or s:"));
    pane().literal("1");
    ASSERT_TRUE(pane().wait_for("Enter your PC-VORN password."));
    pane().keys({"Escape"});
    ASSERT_TRUE(pane().wait_for("Cancelled: not logged in."));
    pane().tmux({"resize-window", "-x", "40", "-y", "16"});
    // Every line of the page is on its own row inside the terminal, the prompt last.
    // At 16 rows the title and the result's heading give way to what the key manager
    // holds and to the result itself.
    const char* const shown[] = {"Key manager:",
                                 "1  Log in to the key manager",
                                 "3  Create a private key",
                                 "6  Show a key or certificate",
                                 "7  List the stored",
                                 "s  Show what the packet service",
                                 "q  Quit (also Escape)",
                                 "Cancelled: not logged in.",
                                 "Choose 1-9, m, l or s:"};
    ASSERT_TRUE(vorn::test::wait_until(
        [&] {
            int column = 0;
            int row = 0;
            // The page drawn anew, not the old one as the resize left it.
            return pane().find("Choose 1-9, m, l or s:", column, row) && row == 15 &&
                   pane().find("Key manager:", column, row);
        },
        "the page drawn anew with the prompt on the last row of 40 x 16"))
        << pane().screen();
    int previous = -1;
    for (const char* text : shown) {
        int column = 0;
        int row = 0;
        ASSERT_TRUE(pane().find(text, column, row)) << text << " missing:\n" << pane().screen();
        EXPECT_GT(row, previous) << text << " is not below the line before it";
        previous = row;
    }
    // Back to a larger terminal: the page is laid out with its blank lines again.
    pane().tmux({"resize-window", "-x", "100", "-y", "30"});
    ASSERT_TRUE(vorn::test::wait_until(
        [&] {
            int column = 0;
            int row = 0;
            return pane().find("PC-VORN configuration", column, row) && row == 1;
        },
        "the page laid out at 100 x 30"))
        << pane().screen();
    pane().literal("q");
    EXPECT_EQ(finish(), 0);
    expect_terminal_sane();
}

TEST_F(TerminalMenu, EscapeQuits) {
    start("");
    ASSERT_TRUE(pane().wait_for("Choose 1-9, m, l or s:"));
    pane().keys({"Escape"});
    EXPECT_EQ(finish(), 0);
    expect_terminal_sane();
}

} // namespace
