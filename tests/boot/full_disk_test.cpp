// A full disk: WinInitRename gives 0 and leaves WinInit.Ini as it was; a delayed move that
// cannot be stored whole fails and leaves the store as it was, and the next start carries
// out only what was confirmed.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "boot_fixture.h"
#include "operations.h"
#include "small_disk.h"

namespace {

using vorn::test::ScratchRoot;

constexpr std::size_t kDisk = 64 * 1024;

// A small disk mounted where it would hide the programs under test fails, saying so; one
// mounted on a scratch directory leaves them in reach wherever the build tree is.
TEST(FullDisk, ASmallDiskNeverHidesTheProgramsUnderTest) {
    const std::string here = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    bool ran = false;
    ::testing::TestPartResultArray failures;
    const vorn::test::NamespaceRun refused = [&] {
        const ::testing::ScopedFakeTestPartResultReporter caught(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        return vorn::test::run_on_small_disk(here, kDisk, [&] { ran = true; });
    }();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_FALSE(refused.passed);
    EXPECT_NE(refused.reason.find("hide the programs under test"), std::string::npos)
        << refused.reason;
    EXPECT_FALSE(ran);
    const vorn::test::ScratchDirectory disk;
    VORN_ON_SMALL_DISK(disk.path(), kDisk,
                       [] { EXPECT_EQ(::access(VORNBOOT_PROGRAM, X_OK), 0) << VORNBOOT_PROGRAM; });
}

TEST(FullDisk, WinInitRenameLeavesTheFileAsItWas) {
    ScratchRoot root;
    VORN_ON_SMALL_DISK(root.root(), kDisk, [&] {
        // Just short of a page, so that the new line needs a block the disk cannot give.
        std::string before = "[Rename]\r\n" + std::string(4080, ';') + "\r\n";
        root.write("WINDOWS/WININIT.INI", before);
        vorn::test::fill(root.root());
        EXPECT_EQ(WinInitRename("C:\\SYS\\R.BFP", "C:\\SYS\\R.DLL"), 0);
        EXPECT_EQ(root.read("WINDOWS/WININIT.INI"), before);
        vorn::test::make_room(root.root());
        EXPECT_EQ(WinInitRename("C:\\SYS\\R.BFP", "C:\\SYS\\R.DLL"), 1);
        EXPECT_EQ(root.read("WINDOWS/WININIT.INI"),
                  "[Rename]\r\nC:\\SYS\\R.DLL=C:\\SYS\\R.BFP\r\n" + before.substr(10));
    });
}

TEST(FullDisk, DelayedMoveThatCannotBeStoredIsNeitherKeptNorCarriedOut) {
    ScratchRoot root;
    VORN_ON_SMALL_DISK(root.root(), kDisk, [&] {
        root.write("WINDOWS/KEEP.DLL", "keep");
        root.write("WINDOWS/GONE.TMP", "junk");
        ASSERT_TRUE(MoveFileExA("C:\\WINDOWS\\GONE.TMP", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
        // Pad the store to just short of a page with operations on files that do not exist.
        const std::string store = vorn::kernel::pending_operations_path();
        while (ScratchRoot::read_host(store)->size() < 4000) {
            ASSERT_TRUE(MoveFileExA("C:\\NONE", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
        }
        auto before = ScratchRoot::read_host(store);
        vorn::test::fill(root.root());
        const std::string longName = "C:\\WINDOWS\\" + std::string(150, 'K') + ".DLL";
        EXPECT_FALSE(
            MoveFileExA("C:\\WINDOWS\\KEEP.DLL", longName.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
        EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
        EXPECT_EQ(ScratchRoot::read_host(store), before);

        vorn::test::make_room(root.root());
        auto boot = vorn::test::run_program({VORNBOOT_PROGRAM});
        EXPECT_NE(boot.output.find("deleted C:\\WINDOWS\\GONE.TMP\n"), std::string::npos)
            << boot.output;
        EXPECT_EQ(boot.output.find("KEEP"), std::string::npos) << boot.output;
        EXPECT_EQ(root.read("WINDOWS/KEEP.DLL"), "keep");
        EXPECT_FALSE(root.exists("WINDOWS/GONE.TMP"));
    });
}

// A start that cannot record its progress stops before the operation it could not record,
// and the next start, with room again, finishes the work.
TEST(FullDisk, StartThatCannotRecordItsProgressStopsAndResumes) {
    ScratchRoot root;
    vorn::test::Restoration restoration{3, 0};
    VORN_ON_SMALL_DISK(root.root(), kDisk, [&] {
        std::filesystem::create_directories(root.on_c("WINDOWS"));
        restoration.lay_out(root);
        // One more operation (on nothing) that leaves the store's last page two bytes short.
        const auto size = ScratchRoot::read_host(vorn::kernel::pending_operations_path())->size();
        const std::string pad = "C:\\" + std::string(4094 - size - 13, 'N');
        ASSERT_TRUE(MoveFileExA(pad.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
        vorn::test::fill(root.root());
        auto stopped = vorn::test::run_program({VORNBOOT_PROGRAM});
        EXPECT_EQ(stopped.status, 1);
        EXPECT_NE(stopped.output.find("failed: record the progress in "), std::string::npos)
            << stopped.output;
        vorn::test::make_room(root.root());
        auto resumed = vorn::test::run_program({VORNBOOT_PROGRAM});
        EXPECT_EQ(resumed.status, 1) << resumed.output;
        EXPECT_NE(resumed.output.find("failed: delete " + pad + ": "), std::string::npos)
            << resumed.output;
        restoration.expect_restored(root, "after a full disk");
    });
}

} // namespace
