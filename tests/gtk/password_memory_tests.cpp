// A password typed into the desktop view is in no core of vornconfig: while the login
// dialog is open over the main window it is held only in locked pages that cores leave
// out, and once the dialog ended it is gone.
#include "desktop_fixture.h"
#include "mapping_flags.h"
#include "process_core.h"

namespace vorn::test {
namespace {

class DesktopPasswordMemory : public DesktopTest {};

TEST_F(DesktopPasswordMemory, ATypedPasswordStaysOutOfCoresAndIsGoneOnceTheDialogEnds) {
    if (const std::string why = why_no_core(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string marker = unique_marker("Pw");
    const std::string control = unique_marker("Ctl");
    set_password(marker.c_str());
    {
        KeymgrSession session;
        ASSERT_EQ(session->lock(), KMI_OK);
    }
    // Left dumpable by the seam, and with a text of its own in ordinary memory that the
    // core must hold: a core without it would prove nothing.
    start({"--window"}, {{"VORN_TEST_SEAM", "dumpable"}, {"VORN_CORE_CONTROL", control}});
    std::string main;
    ASSERT_TRUE(focus_on("PC-VORN Keys and Certificates", main));
    key("alt+l");
    std::string login;
    ASSERT_TRUE(focus_on("PC-VORN Login", login));
    type(marker);
    ASSERT_TRUE(input_taken(login));
    const pid_t pid = program_pid();
    EXPECT_TRUE(has_mapping_with(pid, {"lo", "dd"})) << "no locked, undumped pages";

    if (const std::string why = expect_only_in_undumped_memory(pid, root(), marker, control);
        !why.empty()) {
        GTEST_SKIP() << "gdb could not take a core of vornconfig here: " << why;
    }

    focus(login);
    key("Return");
    ASSERT_TRUE(wait_gone("PC-VORN Login")) << errors();
    // Logged in with it: the password went all the way to the key manager.
    {
        KeymgrSession session;
        kmi_state state = KMI_STATE_FAILED;
        kmk_state keys = KMK_STATE_LOCKED;
        ASSERT_EQ(session->probe(state, keys), KMI_OK);
        EXPECT_EQ(keys, KMK_STATE_UNLOCKED);
    }
    const CoreSearch ended =
        search_core(pid, root(), "ended", CoreHolds::every_mapping, marker, control);
    ASSERT_TRUE(ended.taken) << ended.why;
    EXPECT_TRUE(ended.control) << "the core lacks ordinary memory";
    EXPECT_FALSE(ended.text) << "the password is left in the process, the dialog ended";

    focus(main);
    key("ctrl+q");
    EXPECT_EQ(finish(), 0) << errors();
}

} // namespace
} // namespace vorn::test
