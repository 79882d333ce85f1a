// The terminal file dialog on its own: the folder above, folders shown as the host names
// them, and an open dialog's refusal of a name that names nothing there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "terminal_file_dialog.h"

namespace {

using vorn::views::FileDialog;
using vorn::views::TermEvent;
using vorn::views::TermKey;

TEST(TerminalFileDialog, TheFolderAboveIsAWholeHostPath) {
    const struct {
        const char* folder;
        const char* parent;
    } cases[] = {
        {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/a/", "/"}, {"/", "/"}, {"/x/y/z", "/x/y"},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(vorn::views::parent_folder(one.folder), one.parent) << one.folder;
    }
}

// A drive C of its own under a temporary root, with a folder of keys in it.
class TerminalFileDialogOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorn-terminal-file-dialog-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root + "/drive_c/Keys/Old");
        std::ofstream(m_root + "/drive_c/Keys/gw.pub") << "public value";
        std::ofstream(m_root + "/drive_c/Keys/host.key") << "key";
        ::setenv("VORN_ROOT", m_root.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VORN_ROOT");
        std::filesystem::remove_all(m_root);
    }

    static vorn::user::FileDialogInfo open_dialog(const std::string& folder) {
        vorn::user::FileDialogInfo info;
        info.initialName = "c:\\*.key";
        info.folder = folder;
        info.filters = {{"Private Keys (dh.key) ", ""}, {"Public values (*.pub)", "*.pub"}};
        info.defaultExtension = "key";
        return info;
    }

    // Types the name and presses Enter; the dialog's state after.
    static FileDialog::State answer(FileDialog& dialog, const std::string& name) {
        for (const char c : name) {
            TermEvent typed;
            typed.key = TermKey::character;
            typed.character = c;
            dialog.input(typed);
        }
        TermEvent enter;
        enter.key = TermKey::enter;
        return dialog.input(enter);
    }

    std::string m_root;
};

TEST_F(TerminalFileDialogOnDisk, ShowsTheFolderAsTheHostNamesIt) {
    const FileDialog dialog(open_dialog("C:\\Keys"), std::nullopt);
    EXPECT_EQ(dialog.folder_shown(), m_root + "/drive_c/Keys");
    // The folder above C: is the host's, answered in its Windows form.
    const auto entries = vorn::views::list_folder(m_root + "/drive_c", "*.key");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "..");
    EXPECT_TRUE(vorn::views::list_folder("/", "*").empty() ||
                vorn::views::list_folder("/", "*")[0].name != "..");
}

TEST_F(TerminalFileDialogOnDisk, AnOpenDialogRefusesAMissingNameAtOnceAndStays) {
    const struct {
        const char* typed;
        FileDialog::State state;
    } cases[] = {
        {"missing", FileDialog::State::asking},  // missing.key
        {"gw.crt", FileDialog::State::asking},   // an extension of its own, not there
        {"host", FileDialog::State::answered},   // host.key
        {"gw.pub", FileDialog::State::answered}, //
        {"Old", FileDialog::State::answered},    // a folder, opened by the framework
        {"*.pub", FileDialog::State::answered},  // a pattern, listed by the framework
        {"C:\\Keys\\HOST.KEY", FileDialog::State::answered},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.typed);
        FileDialog dialog(open_dialog("C:\\Keys"), std::nullopt);
        EXPECT_EQ(answer(dialog, entry.typed), entry.state);
        if (entry.state == FileDialog::State::asking) {
            EXPECT_NE(dialog.refusal().find(entry.typed), std::string::npos) << dialog.refusal();
            // The next key clears the refusal; the name stays to be corrected.
            TermEvent erase;
            erase.key = TermKey::backspace;
            dialog.input(erase);
            EXPECT_EQ(dialog.refusal(), "");
        } else {
            EXPECT_EQ(dialog.answer(), entry.typed);
            EXPECT_EQ(dialog.refusal(), "");
        }
    }
    // A host path, as the host names it, is taken too.
    FileDialog dialog(open_dialog("C:\\Keys"), std::nullopt);
    EXPECT_EQ(answer(dialog, m_root + "/drive_c/Keys/gw.pub"), FileDialog::State::answered);
}

TEST_F(TerminalFileDialogOnDisk, ASaveDialogTakesANewName) {
    vorn::user::FileDialogInfo info = open_dialog("C:\\Keys");
    info.save = true;
    FileDialog dialog(info, std::nullopt);
    EXPECT_EQ(answer(dialog, "new"), FileDialog::State::answered);
}

} // namespace
