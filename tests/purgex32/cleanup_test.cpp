// The uninstaller's files and directory, and the restart request.
#include <gtest/gtest.h>

#include "kernel/privileges.h"
#include "operations.h"
#include "scratch_root.h"

namespace {

using vorn::test::ScratchRoot;

// Each file's content is its own name; the tests only check which files remain.
void write_uninstaller(const ScratchRoot& root) {
    for (const char* name : {"UNINST.EXE", "UNINSTAL.INI", "PURGEX32.DLL"}) {
        root.write(std::string("PROD/") + name, name);
    }
}

TEST(DeleteUninstFiles, FilesThenDirectory) {
    ScratchRoot root;
    write_uninstaller(root);
    // With only the three uninstaller files present, all of them go, then the emptied PROD
    // directory, and the result is 0.
    EXPECT_EQ(DeleteUninstFiles("C:\\PROD\\"), 0);
    EXPECT_FALSE(root.exists("PROD"));
}

TEST(DeleteUninstFiles, DirectoryThatStillHoldsFilesStays) {
    ScratchRoot root;
    write_uninstaller(root);
    root.write("PROD/README.TXT", "mine");
    // An extra file keeps PROD in place: the three known files are still deleted, README.TXT is
    // untouched and the result is -1.
    EXPECT_EQ(DeleteUninstFiles("C:\\PROD\\"), -1);
    EXPECT_FALSE(root.exists("PROD/UNINST.EXE"));
    EXPECT_FALSE(root.exists("PROD/UNINSTAL.INI"));
    EXPECT_FALSE(root.exists("PROD/PURGEX32.DLL"));
    EXPECT_EQ(root.read("PROD/README.TXT"), "mine");
}

TEST(DeleteUninstFiles, EmptyDirectoryUsesBareNames) {
    ScratchRoot root;
    write_uninstaller(root);
    // With an empty directory the bare names resolve against the working directory, so changing
    // into PROD makes them hit the written files.
    ASSERT_EQ(::chdir(root.on_c("PROD").c_str()), 0);
    EXPECT_EQ(DeleteUninstFiles(""), -1);
    EXPECT_FALSE(root.exists("PROD/UNINST.EXE"));
    EXPECT_FALSE(root.exists("PROD/PURGEX32.DLL"));
    EXPECT_TRUE(root.exists("PROD"));
}

std::string restart_record(const ScratchRoot& root) {
    // Gives an empty string when the file was never written, so the checks below fail and print
    // what was read.
    return ScratchRoot::read_host(root.root() + "/restart-requests").value_or("");
}

TEST(RestartWindows, NtEnablesTheShutdownPrivilegeFirst) {
    ScratchRoot root;
    EXPECT_TRUE(RestartWindows());
    EXPECT_TRUE(vorn::kernel::privilege_enabled("SeShutdownPrivilege"));
    std::string record = restart_record(root);
    EXPECT_NE(record.find(" reboot flags=0x2 "), std::string::npos) << record;
    EXPECT_NE(record.find("shutdown-privilege=enabled\n"), std::string::npos) << record;
}

TEST(RestartWindows, The95FamilyTouchesNoPrivilege) {
    ScratchRoot root;
    ::setenv("VORN_PLATFORM", "windows", 1);
    EXPECT_TRUE(RestartWindows());
    EXPECT_FALSE(vorn::kernel::privilege_enabled("SeShutdownPrivilege"));
    std::string record = restart_record(root);
    EXPECT_NE(record.find(" reboot flags=0x2 "), std::string::npos) << record;
    EXPECT_NE(record.find("shutdown-privilege=disabled\n"), std::string::npos) << record;
}

} // namespace
