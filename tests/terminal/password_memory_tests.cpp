// A password typed into the terminal view is in no core of vornconfig: while the dialog is
// open it is held only in locked pages that cores leave out, and once it ended it is gone.
#include "mapping_flags.h"
#include "process_core.h"
#include "terminal_fixture.h"

namespace vorn::test {
namespace {

class TerminalPasswordMemory : public TerminalTest {};

TEST_F(TerminalPasswordMemory, ATypedPasswordStaysOutOfCoresAndIsGoneOnceTheDialogEnds) {
    if (const std::string why = why_no_core(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string marker = unique_marker("Pw");
    const std::string control = unique_marker("Ctl");
    set_password(marker.c_str());
    // Left dumpable by the seam, and with a text of its own in ordinary memory that the
    // core must hold: a core without it would prove nothing.
    start_program("env VORN_TEST_SEAM=dumpable VORN_CORE_CONTROL=" + control + " " VORNCONFIG, "");
    ASSERT_TRUE(pane().wait_for("Choose 1-9, m, l or s:")) << pane().screen();
    pane().literal("1");
    ASSERT_TRUE(pane().wait_for("Enter your PC-VORN password.")) << pane().screen();
    pane().literal(marker); // all at once, as a paste or a fast typist gives it
    ASSERT_TRUE(pane().wait_for(std::string(marker.size(), '*'))) << pane().screen();
    const pid_t pid = running_pid();
    EXPECT_TRUE(has_mapping_with(pid, {"lo", "dd"})) << "no locked, undumped pages";

    if (const std::string why = expect_only_in_undumped_memory(pid, root(), marker, control);
        !why.empty()) {
        GTEST_SKIP() << "gdb could not take a core of vornconfig here: " << why;
    }

    pane().keys({"Enter"});
    ASSERT_TRUE(pane().wait_for("Logged in to the key manager.")) << pane().screen();
    const CoreSearch ended =
        search_core(pid, root(), "ended", CoreHolds::every_mapping, marker, control);
    ASSERT_TRUE(ended.taken) << ended.why;
    EXPECT_TRUE(ended.control) << "the core lacks ordinary memory";
    EXPECT_FALSE(ended.text) << "the password is left in the process, the dialog ended";

    pane().literal("q");
    EXPECT_EQ(finish(), 0);
}

} // namespace
} // namespace vorn::test
