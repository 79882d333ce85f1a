/*
 * Exercises CreateFileA and CloseHandle against a scratch drive C: what each disposition leaves on
 * disk and in the last error, share mode zero within one process and across two, names matched
 * without regard to case, delete-on-close, and the refusal of bad paths and handles. FilesTest
 * gives each test a fresh ScratchRoot and an open helper that always asks for read and write
 * access, so only the disposition and share mode vary from call to call. Host-side reads through
 * ScratchRoot check what the calls really left on disk.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include "kernel/handles.h"
#include "scratch_root.h"

namespace {

using vorn::test::ScratchRoot;

class FilesTest : public ::testing::Test {
protected:
    HANDLE open(const char* path, DWORD disposition, DWORD share = 0) {
        return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ScratchRoot m_root;
};

// Each row gives whether case.txt exists beforehand, the disposition, whether a handle results,
// the last error expected even on success, and what is left on disk.
struct DispositionCase {
    const char* name;
    bool exists;
    DWORD disposition;
    bool opens;
    DWORD error;
    const char* contentsAfter; // null: the file does not exist afterwards
};

TEST_F(FilesTest, DispositionsOpenCreateAndTruncateAsWindowsDoes) {
    const DispositionCase cases[] = {
        {"create new, missing", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
        {"create new, existing", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
        {"create always, missing", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
        {"create always, existing", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
        {"open existing, missing", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"open existing, existing", true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
        {"open always, missing", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
        {"open always, existing", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
        {"truncate existing, existing", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
        {"truncate existing, missing", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND,
         nullptr},
        {"no disposition", true, 0, false, ERROR_INVALID_PARAMETER, "old"},
    };
    // Removing case.txt at the start of each case keeps the previous case's file out of it.
    for (const DispositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string host = m_root.drive_c() + "/case.txt";
        std::filesystem::remove(host);
        if (c.exists) {
            m_root.write("case.txt", "old");
        }
        HANDLE handle = open("C:\\case.txt", c.disposition);
        EXPECT_EQ(handle != INVALID_HANDLE_VALUE, c.opens);
        // The last error is checked on success too: CREATE_ALWAYS and OPEN_ALWAYS on an existing
        // file succeed yet set ERROR_ALREADY_EXISTS, while the others set ERROR_SUCCESS.
        EXPECT_EQ(GetLastError(), c.error);
        if (handle != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(handle));
        }
        if (c.contentsAfter == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(host));
        } else {
            EXPECT_EQ(ScratchRoot::read_host(host).value_or(""), c.contentsAfter);
        }
    }
}

TEST_F(FilesTest, ShareModeZeroIsExclusiveWithinTheProcess) {
    HANDLE first = open("C:\\WININIT.INI", OPEN_ALWAYS);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // A second open fails even when it offers sharing, because the first asked for none; once the
    // first is closed the same open succeeds.
    EXPECT_EQ(open("C:\\WININIT.INI", OPEN_ALWAYS, FILE_SHARE_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(first);
    HANDLE again = open("C:\\WININIT.INI", OPEN_ALWAYS);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

// The child opens with FILE_SHARE_READ, reports over the ready pipe, then blocks on the release
// pipe so it holds the handle while the parent tests.
TEST_F(FilesTest, ShareModeZeroIsExclusiveBetweenProcessesAndARefusedOpenChangesNothing) {
    m_root.write("held.ini", "[Rename]\r\n");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t child = ::fork();
    if (child == 0) {
        HANDLE held = open("C:\\HELD.INI", OPEN_EXISTING, FILE_SHARE_READ);
        char byte = held != INVALID_HANDLE_VALUE ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    // CREATE_ALWAYS with share mode zero clashes with the child's handle and must fail without
    // emptying the file; an open sharing read and write fits and succeeds.
    EXPECT_EQ(open("C:\\HELD.INI", CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ScratchRoot::read_host(m_root.drive_c() + "/held.ini").value_or(""), "[Rename]\r\n");
    HANDLE shared = open("C:\\HELD.INI", OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_NE(shared, INVALID_HANDLE_VALUE);
    CloseHandle(shared);

    (void)!::write(release[1], &byte, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // With the child gone its handle is gone too, so an exclusive open succeeds again.
    HANDLE after = open("C:\\HELD.INI", OPEN_EXISTING);
    EXPECT_NE(after, INVALID_HANDLE_VALUE);
    CloseHandle(after);
}

// A file whose name on disk is in another case is the one opened, and reported as there,
// on a first open and on later ones (answered from the directory's listing); nothing is
// made beside it. A name no case matches is made as it is written.
TEST_F(FilesTest, AFileInAnotherCaseIsOpenedWhereItIs) {
    m_root.write("WINDOWS/WININIT.INI", "[Rename]\r\n");
    // Waiting 200 ms moves past the margin after which the directory's listing is trusted, so the
    // repeated names are answered from that listing.
    usleep(200 * 1000); // past the margin: the directory's listing comes to be trusted
    for (const char* asked :
         {"C:\\WINDOWS\\WinInit.Ini", "C:\\windows\\wininit.ini", "C:\\Windows\\WININIT.INI",
          "C:\\WINDOWS\\WinInit.Ini", "C:\\WINDOWS\\WinInit.Ini"}) {
        SCOPED_TRACE(asked);
        HANDLE file = open(asked, OPEN_ALWAYS);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // ERROR_ALREADY_EXISTS and a size of 10 show the existing file was opened rather than a
        // new one made.
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        EXPECT_EQ(GetFileSize(file, nullptr), 10U);
        EXPECT_TRUE(CloseHandle(file));
    }
    // The first entry under WINDOWS still has its name in its own case.
    EXPECT_EQ(std::filesystem::directory_iterator(m_root.drive_c() + "/WINDOWS")->path().filename(),
              "WININIT.INI");
    HANDLE made = open("C:\\windows\\New.Ini", OPEN_ALWAYS);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(made));
    EXPECT_TRUE(m_root.exists("WINDOWS/New.Ini"));
}

// The file exists while its handle is open and is gone once CloseHandle returns.
TEST_F(FilesTest, DeleteOnCloseRemovesTheFileWithItsHandle) {
    HANDLE handle = CreateFileA("C:\\TEMP.DAT", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(std::filesystem::exists(m_root.drive_c() + "/TEMP.DAT"));
    CloseHandle(handle);
    EXPECT_FALSE(std::filesystem::exists(m_root.drive_c() + "/TEMP.DAT"));
}

// An unknown drive gives ERROR_PATH_NOT_FOUND, a null path ERROR_INVALID_PARAMETER, and an
// invented handle or INVALID_HANDLE_VALUE ERROR_INVALID_HANDLE; no handle is left open afterwards.
TEST_F(FilesTest, BadPathsAndHandlesAreRefused) {
    EXPECT_EQ(open("Q:\\NOWHERE", OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(open(nullptr, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x1234)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(vorn::kernel::open_handle_count(), 0U);
}

} // namespace
