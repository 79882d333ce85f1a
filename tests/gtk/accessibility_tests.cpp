// What a screen reader finds in each dialog, through AT-SPI: every edit, combo box and list
// is named by its label, and a password field has the password role.
#include "desktop_fixture.h"

namespace vorn::test {
namespace {

class DesktopAccessibility : public AccessibleDesktopTest {
protected:
    // The fields of the window as "ROLE<TAB>NAME" lines.
    std::string fields(const std::string& title) {
        const auto [found, status] = atspi(title, {"fields"});
        EXPECT_EQ(status, 0) << "AT-SPI did not find \"" << title << "\"";
        return found;
    }

    // Runs vornconfig with the arguments up to the window and reads its fields; then the
    // dialog is cancelled.
    std::string fields_of(const std::vector<std::string>& arguments, const std::string& title) {
        start(arguments, {{"GTK_A11Y", "atk"}});
        const std::string window = wait_window(title);
        EXPECT_FALSE(window.empty()) << errors();
        std::string found = fields(title);
        focus(window);
        key("Escape");
        finish();
        return found;
    }
};

TEST_F(DesktopAccessibility, EveryFieldOfEveryDialogIsNamedByItsLabel) {
    // The dialogs whose work the key manager keeps open only while it can take it: a log in
    // and a change of a password that is set, the rest while it is unlocked.
    set_password("secret");
    EXPECT_EQ(fields_of({"login"}, "PC-VORN Login"), "password text\tPassword:\n");
    EXPECT_EQ(fields_of({"passwd", "--change"}, "Set Password"),
              "password text\tOld Password:\n"
              "password text\tNew Password:\n"
              "password text\tConfirm Password:\n");
    EXPECT_EQ(fields_of({"genkey"}, "Create Private Key"), "text\tDescription:\n");
    EXPECT_EQ(fields_of({"show", "--kind", "1", "--nsid", "1", "--node", "c0a80101", "--attr",
                         "DESCRIPTION=Old", "--attr", "ISSUER=Lab"},
                        "Public Certificate Information"),
              "text\tName:\n"
              "text\tDescription:\n"
              "table\tThe contents of the public certificate you selected appear below.\n");

    // The name-space dialog comes after the file chooser.
    std::filesystem::create_directories(root() + "/drive_c");
    std::ofstream(root() + "/drive_c/dh.key") << "key";
    start({"addkey"}, {{"GTK_A11Y", "atk"}});
    std::string chooser;
    ASSERT_TRUE(focus_on("Open", chooser));
    type_path(chooser, root() + "/drive_c/dh.key");
    key("Return");
    std::string dialog;
    ASSERT_TRUE(shows("Private Key Information", dialog));
    EXPECT_EQ(fields("Private Key Information"), "text\tDescription:\ncombo box\tNamespace:\n");
    focus(dialog);
    key("Escape");
    EXPECT_EQ(finish(), 1);
}

} // namespace
} // namespace vorn::test
