// File operations by name and by handle, exclusive opens between processes, and the
// immediate form of MoveFileExA.
#include <gtest/gtest.h>

#include "exclusive_holder.h"
#include "scratch_root.h"

namespace {

using vorn::test::ScratchRoot;

// ExclusiveHolder keeps C:\DATA.TXT open with no sharing from another process; while it holds it,
// every open and the deletion fail with a sharing violation and the contents survive.
TEST(Files, ShareModeZeroIsExclusiveBetweenProcesses) {
    ScratchRoot root;
    root.write("DATA.TXT", "keep");
    vorn::test::ExclusiveHolder holder("C:\\DATA.TXT");
    ASSERT_TRUE(holder.holding());
    // Offering to share does not help, since the holder's share mode of zero refuses every other
    // opener, and CREATE_ALWAYS must not empty the file on its way to failing.
    for (DWORD share : {DWORD{0}, FILE_SHARE_READ | FILE_SHARE_WRITE}) {
        HANDLE second = CreateFileA("C:\\DATA.TXT", GENERIC_READ, share, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(second, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    EXPECT_FALSE(DeleteFileA("C:\\DATA.TXT"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(root.read("DATA.TXT"), "keep");
    holder.release();
    // The lower-case name deletes the upper-case file, so names match without regard to case.
    EXPECT_TRUE(DeleteFileA("C:\\data.txt"));
    EXPECT_FALSE(root.exists("DATA.TXT"));
}

// Traced on a 10-byte file: 4 from the start, back 1 to 3, truncate to 3; 6 past an end of 3 is 9,
// and truncating there adds zeros; then 8 from the start and truncating leaves "012" and five zero
// bytes.
TEST(Files, SizePointerAndEnd) {
    ScratchRoot root;
    root.write("F.BIN", "0123456789");
    HANDLE file = CreateFileA("C:\\F.BIN", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // high starts at 7 so the test sees GetFileSize write the upper 32 bits of the size, 0 here.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 10U);
    EXPECT_EQ(high, 0U);
    EXPECT_EQ(SetFilePointer(file, 4, nullptr, FILE_BEGIN), 4U);
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_CURRENT), 3U);
    EXPECT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, nullptr), 3U);
    // Any move whose result would fall before the start is refused with ERROR_NEGATIVE_SEEK: -10
    // from the start, -20 from an end of 9, -10 from 9.
    EXPECT_EQ(SetFilePointer(file, -10, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_END), 9U);
    EXPECT_TRUE(SetEndOfFile(file)); // extends with zero bytes
    EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(file, -10, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 9U); // a refused move moves nothing
    LONG far = 1;
    // With a high part of 1 the target is 2^32, so the low part returned is 0 and the high part
    // stays 1; the next call puts the pointer back at 8.
    EXPECT_EQ(SetFilePointer(file, 0, &far, FILE_BEGIN), 0U); // 4 GiB
    EXPECT_EQ(far, 1);
    EXPECT_EQ(SetFilePointer(file, 8, nullptr, FILE_BEGIN), 8U);
    EXPECT_TRUE(SetEndOfFile(file));
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(root.read("F.BIN"), std::string("012\0\0\0\0\0", 8));
    // Once closed, the value is no longer a handle and queries on it fail with
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A handle that shares its file sees the size others give it; one that holds it alone keeps
// the size its own calls give it (a mapping's growth, SetEndOfFile).
TEST(Files, SizeSeenThroughSharedAndExclusiveHandles) {
    ScratchRoot root;
    root.write("S.BIN", "abc");
    HANDLE shared = CreateFileA("C:\\S.BIN", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(shared, nullptr), 3U);
    // Rewriting the file from the host side is seen at once through the handle that shares it.
    root.write("S.BIN", "abcdefg");
    EXPECT_EQ(GetFileSize(shared, nullptr), 7U);
    EXPECT_TRUE(CloseHandle(shared));

    HANDLE alone = CreateFileA("C:\\S.BIN", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(alone, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(alone, nullptr), 7U);
    // A 12-byte mapping over the 7-byte file grows it, and the exclusive handle reports the new
    // size; the second mapping, with size 0, covers the whole grown file.
    HANDLE mapping = CreateFileMappingA(alone, nullptr, PAGE_READWRITE, 0, 12, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(GetFileSize(alone, nullptr), 12U);
    HANDLE again = CreateFileMappingA(alone, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(again, nullptr); // the whole file, as grown
    EXPECT_TRUE(CloseHandle(again));
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_EQ(SetFilePointer(alone, 5, nullptr, FILE_BEGIN), 5U);
    EXPECT_TRUE(SetEndOfFile(alone));
    EXPECT_EQ(GetFileSize(alone, nullptr), 5U);
    EXPECT_TRUE(CloseHandle(alone));
    EXPECT_EQ(root.read("S.BIN"), "abcde");

    // TRUNCATE_EXISTING empties the file, and a size-0 mapping of an empty file is refused with
    // null.
    HANDLE emptied = CreateFileA("C:\\S.BIN", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(emptied, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(emptied, nullptr), 0U);
    EXPECT_EQ(CreateFileMappingA(emptied, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_TRUE(CloseHandle(emptied));
}

// Attributes are found in any case; a directory with a file in it cannot be removed, DeleteFileA
// refuses a directory with access denied, and once emptied the directory goes.
TEST(Files, AttributesDeletionAndDirectories) {
    ScratchRoot root;
    root.write("DIR/FILE.TXT", "x");
    EXPECT_EQ(GetFileAttributesA("C:\\DIR"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\dir\\file.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA("C:\\DIR\\NONE.TXT"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(RemoveDirectoryA("C:\\DIR"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(DeleteFileA("C:\\DIR"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileA("C:\\DIR\\NONE.TXT"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(DeleteFileA("C:\\DIR\\FILE.TXT"));
    EXPECT_TRUE(RemoveDirectoryA("C:\\DIR"));
    EXPECT_FALSE(root.exists("DIR"));
}

// WINDOWS is removed first so drive C is empty; even then both "C:" and "C:\\" are refused with
// access denied and the host directory stays.
TEST(Files, DriveRootIsNeverRemoved) {
    ScratchRoot root;
    std::filesystem::remove_all(root.drive_c() + "/WINDOWS");
    for (const char* path : {"C:", "C:\\"}) {
        EXPECT_FALSE(RemoveDirectoryA(path)) << path;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_TRUE(std::filesystem::exists(root.drive_c()));
}

// Each case gets a fresh root: without MOVEFILE_REPLACE_EXISTING an existing target fails the move
// with ERROR_ALREADY_EXISTS and both files stay; with it the backup replaces the product and its
// source is gone.
TEST(Files, ImmediateMoveHonoursTheReplaceFlag) {
    struct Case {
        DWORD flags;
        bool targetExists;
        bool moved;
        DWORD error;
    } cases[] = {
        {0, false, true, ERROR_SUCCESS},
        {0, true, false, ERROR_ALREADY_EXISTS},
        {MOVEFILE_REPLACE_EXISTING, true, true, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        ScratchRoot root;
        root.write("A.BFP", "backup");
        if (c.targetExists) {
            root.write("A.DLL", "product");
        }
        EXPECT_EQ(MoveFileExA("C:\\A.BFP", "C:\\A.DLL", c.flags) != FALSE, c.moved) << c.flags;
        if (!c.moved) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(root.read("A.DLL"), c.moved ? "backup" : "product");
        EXPECT_EQ(root.exists("A.BFP"), !c.moved);
    }
    ScratchRoot root;
    // A missing source fails with ERROR_FILE_NOT_FOUND, and a null destination without the delay
    // flag is refused as a bad parameter.
    EXPECT_FALSE(MoveFileExA("C:\\MISSING", "C:\\B", 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    root.write("A", "a");
    EXPECT_FALSE(MoveFileExA("C:\\A", nullptr, 0)); // deleting needs the delay flag
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
