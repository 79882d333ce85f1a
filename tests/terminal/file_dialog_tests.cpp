// The terminal file dialog's own arithmetic: the folder above a folder.
#include <gtest/gtest.h>

#include "terminal_file_dialog.h"

namespace {

TEST(TerminalFileDialog, TheFolderAboveIsAWholePath) {
    const struct {
        const char* folder;
        const char* parent;
    } cases[] = {
        {"C:\\A\\B", "C:\\A"},       {"C:\\A\\B\\", "C:\\A"}, {"C:\\A", "C:\\"},
        {"C:\\A\\", "C:\\"},         {"C:\\", "C:\\"},        {"D:\\x\\y\\z", "D:\\x\\y"},
        {"C:/Certs/gw", "C:/Certs"},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(vorn::views::parent_folder(one.folder), one.parent) << one.folder;
    }
}

} // namespace
