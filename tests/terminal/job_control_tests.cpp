// The terminal through job control and crashes: Ctrl-Z gives it back to the shell and fg
// takes it again; a crash inside a dialog's handler leaves it as the shell needs it.
#include <csignal>

#include "terminal_fixture.h"

namespace {

using vorn::test::TerminalTest;

class TerminalJobControl : public TerminalTest {
protected:
    // Ctrl-Z: the shell has its terminal (the normal screen, no mouse reports) and the
    // dialog's text is gone; then fg, and what the run showed is shown again.
    void stop_and_continue(const std::string& shownAgain) {
        pane().keys({"C-z"});
        ASSERT_TRUE(pane().wait_for("Stopped")) << pane().screen();
        EXPECT_EQ(pane().format("#{alternate_on}"), "0");
        EXPECT_EQ(pane().format("#{mouse_any_flag}"), "0");
        EXPECT_EQ(pane().format("#{mouse_sgr_flag}"), "0");
        EXPECT_EQ(pane().screen().find(shownAgain), std::string::npos) << pane().screen();
        pane().literal("fg");
        pane().keys({"Enter"});
        ASSERT_TRUE(pane().wait_for(shownAgain)) << pane().screen();
    }
};

TEST_F(TerminalJobControl, CtrlZGivesTheTerminalBackAndFgRedrawsTheDialog) {
    set_password("pass"); // a login needs a password to log in to
    start_job("login");
    ASSERT_TRUE(pane().wait_for("Enter your PC-VORN password.")) << pane().screen();
    EXPECT_EQ(pane().format("#{mouse_any_flag}"), "1");
    pane().literal("ab");
    ASSERT_TRUE(pane().wait_for("[**"));
    stop_and_continue("Enter your PC-VORN password.");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(pane().wait_for("[**")) << "the typed text was lost:\n" << pane().screen();
    EXPECT_TRUE(vorn::test::wait_until(
        [&] {
            return pane().format("#{alternate_on}") == "1" &&
                   pane().format("#{mouse_any_flag}") == "1";
        },
        "the terminal taken again"))
        << "the terminal was not taken again";
    // It takes input as before.
    pane().keys({"Escape"});
    EXPECT_EQ(finish_job(), 1);
    EXPECT_EQ(output(), "result=1\nCancelled: not logged in.\n");
    expect_terminal_sane();
}

TEST_F(TerminalJobControl, TheMenuComesBackAfterCtrlZ) {
    start_job("");
    ASSERT_TRUE(pane().wait_for("Choose 1-9, m, l or s:"));
    stop_and_continue("Choose 1-9, m, l or s:");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(pane().wait_for("PC-VORN configuration"));
    pane().literal("q");
    EXPECT_EQ(finish_job(), 0);
    expect_terminal_sane();
}

TEST_F(TerminalJobControl, ADialogRunFromTheMenuStopsAndComesBackWithIt) {
    set_password("pass"); // a login needs a password to log in to
    start_job("");
    ASSERT_TRUE(pane().wait_for("Choose 1-9, m, l or s:"));
    pane().literal("1");
    ASSERT_TRUE(pane().wait_for("Enter your PC-VORN password."));
    stop_and_continue("Enter your PC-VORN password.");
    ASSERT_FALSE(HasFatalFailure());
    pane().keys({"Escape"});
    // The menu, which held the screen all along, shows the dialog's result.
    ASSERT_TRUE(pane().wait_for("Cancelled: not logged in.")) << pane().screen();
    EXPECT_TRUE(pane().wait_for("Choose 1-9, m, l or s:"));
    pane().literal("q");
    EXPECT_EQ(finish_job(), 0);
    expect_terminal_sane();
}

class TerminalCrash : public TerminalTest {};

TEST_F(TerminalCrash, ASegmentationFaultInADialogHandlerLeavesASaneTerminal) {
    start_program(CRASH_DIALOG, "");
    ASSERT_TRUE(pane().wait_for("Thrower")) << pane().screen();
    int column = 0;
    int row = 0;
    ASSERT_TRUE(pane().find("[ Memory ]", column, row)) << pane().screen();
    pane().click(column + 2, row);
    // Killed by the signal as it would have been; under AddressSanitizer its own handler
    // reports and exits instead.
    const int status = finish();
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_NE(status, 0);
#else
    EXPECT_EQ(status, 128 + SIGSEGV);
#endif
    expect_terminal_sane();
}

} // namespace
