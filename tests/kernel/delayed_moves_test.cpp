// Delayed moves go to the pending-operations store in order, as full Windows paths,
// and change nothing now.
#include <gtest/gtest.h>
#include <windows.h>

#include "kernel/pending.h"
#include "scratch_root.h"

namespace {

using vorn::test::ScratchRoot;

// The three requests mix an absolute source, a relative one and a missing one; each must come back
// in request order as a full C: path with the flags it was given.
TEST(DelayedMoves, AppendedInOrderAndNothingMovesNow) {
    ScratchRoot root;
    root.write("WINDOWS/SYSTEM/A.DLL", "product");
    root.write("WINDOWS/SYSTEM/A.BFP", "backup");
    // Moving into the host directory behind C:\WINDOWS makes the relative "SYSTEM\\A.BFP" below
    // resolve to C:\WINDOWS\SYSTEM\A.BFP, which operations[1] checks.
    ASSERT_TRUE(::chdir(root.on_c("WINDOWS").c_str()) == 0);
    EXPECT_TRUE(MoveFileExA("C:\\WINDOWS\\SYSTEM\\A.DLL", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(MoveFileExA("SYSTEM\\A.BFP", "C:\\WINDOWS\\SYSTEM\\A.DLL",
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    // A source that does not exist is scheduled all the same.
    EXPECT_TRUE(MoveFileExA("C:\\WINDOWS\\SYSTEM\\B.BFN", "C:\\WINDOWS\\SYSTEM\\B.DLL",
                            MOVEFILE_DELAY_UNTIL_REBOOT));

    auto operations = vorn::kernel::read_pending_operations();
    ASSERT_EQ(operations.size(), 3U);
    EXPECT_EQ(operations[0].source, "C:\\WINDOWS\\SYSTEM\\A.DLL");
    // A null destination is stored as no destination at all, the delete form, not as an empty
    // string.
    EXPECT_FALSE(operations[0].destination);
    EXPECT_EQ(operations[0].flags, MOVEFILE_DELAY_UNTIL_REBOOT);
    EXPECT_EQ(operations[1].source, "C:\\WINDOWS\\SYSTEM\\A.BFP");
    EXPECT_EQ(operations[1].destination, "C:\\WINDOWS\\SYSTEM\\A.DLL");
    EXPECT_EQ(operations[1].flags, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
    EXPECT_EQ(operations[2].source, "C:\\WINDOWS\\SYSTEM\\B.BFN");
    // Both files keep their contents, so scheduling alone moves or deletes nothing.
    EXPECT_EQ(root.read("WINDOWS/SYSTEM/A.DLL"), "product");
    EXPECT_EQ(root.read("WINDOWS/SYSTEM/A.BFP"), "backup");

    std::vector<std::string> drained;
    // Draining hands each stored operation to the callback in stored order and empties the store,
    // as the read after it shows.
    EXPECT_TRUE(vorn::kernel::drain_pending_operations(
        [&](const vorn::kernel::PendingOperation& operation) {
            drained.push_back(operation.source);
        }));
    EXPECT_EQ(drained,
              (std::vector<std::string>{"C:\\WINDOWS\\SYSTEM\\A.DLL", "C:\\WINDOWS\\SYSTEM\\A.BFP",
                                        "C:\\WINDOWS\\SYSTEM\\B.BFN"}));
    EXPECT_TRUE(vorn::kernel::read_pending_operations().empty());
}

// Each request is refused before anything is stored: a tab in the name, the copy flag with the
// delay flag, and the unknown drive Q:.
TEST(DelayedMoves, RefusedRequestsStoreNothing) {
    ScratchRoot root;
    EXPECT_FALSE(MoveFileExA("C:\\A\tB", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(
        MoveFileExA("C:\\A", "C:\\B", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(MoveFileExA("Q:\\A", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_TRUE(vorn::kernel::read_pending_operations().empty());
}

// Parent and child append 200 moves each at the same time; the store must then hold exactly 400
// whole records, each source paired with its own destination, so no record is lost or mixed with
// another.
TEST(DelayedMoves, ConcurrentWritersNeverInterleave) {
    ScratchRoot root;
    constexpr int kEach = 200;
    pid_t child = ::fork();
    if (child == 0) {
        for (int i = 0; i < kEach; ++i) {
            MoveFileExA("C:\\FROM\\CHILD", "C:\\TO\\CHILD", MOVEFILE_DELAY_UNTIL_REBOOT);
        }
        ::_exit(0);
    }
    for (int i = 0; i < kEach; ++i) {
        MoveFileExA("C:\\FROM\\PARENT", "C:\\TO\\PARENT", MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Waiting for the child first makes sure all of its appends are done before the count is
    // checked.
    auto operations = vorn::kernel::read_pending_operations();
    ASSERT_EQ(operations.size(), 2U * kEach);
    for (const auto& operation : operations) {
        bool parent = operation.source == "C:\\FROM\\PARENT";
        EXPECT_TRUE(parent || operation.source == "C:\\FROM\\CHILD");
        EXPECT_EQ(operation.destination, parent ? "C:\\TO\\PARENT" : "C:\\TO\\CHILD");
    }
}

} // namespace
