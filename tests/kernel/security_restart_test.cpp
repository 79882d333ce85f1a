// Privileges are kept per process; a restart request is recorded, never carried out.
#include <gtest/gtest.h>
#include <windows.h>

#include "kernel/privileges.h"
#include "scratch_root.h"

namespace {

using vorn::test::ScratchRoot;

// Checks that a privilege is enabled only through an adjustment on a token opened with enough
// access, and that a restart request is appended to a log under the scratch root and not carried
// out. The first test resolves the shutdown privilege's LUID, is refused through a query-only
// handle, then succeeds through a wider handle, and privilege_enabled follows each outcome. The
// second test issues two ExitWindowsEx calls and reads back exactly two newline-terminated
// records.
TEST(Privileges, EnabledThroughTheToken) {
    LUID luid{};
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid));
    EXPECT_EQ(luid.LowPart, 19U);
    // The LUID from the first lookup is used further down, so these failing lookups must leave it
    // as that lookup set it.
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
    // Only a lookup on the local system, the null system name, resolves; another host name fails.
    EXPECT_FALSE(LookupPrivilegeValueA("OTHERHOST", "SeShutdownPrivilege", &luid));

    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Luid = luid;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;

    HANDLE queryOnly = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &queryOnly));
    // A handle opened with TOKEN_QUERY alone cannot adjust, so the call fails with
    // ERROR_ACCESS_DENIED and the privilege stays disabled.
    EXPECT_FALSE(AdjustTokenPrivileges(queryOnly, FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(vorn::kernel::privilege_enabled("SeShutdownPrivilege"));
    CloseHandle(queryOnly);

    HANDLE token = nullptr;
    // With this access mask the same adjustment succeeds. ERROR_SUCCESS is checked as well because
    // AdjustTokenPrivileges can return TRUE without assigning every privilege.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), 0x28, &token));
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(token));
    // The enabled state outlives the closed handle, since it is kept for the process.
    EXPECT_TRUE(vorn::kernel::privilege_enabled("SeShutdownPrivilege"));
}

TEST(Restart, RequestIsRecordedOneLineEach) {
    ScratchRoot root;
    // Both calls report success, yet each only appends one record.
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_TRUE(ExitWindowsEx(EWX_SHUTDOWN | EWX_FORCE, 0));
    auto record = ScratchRoot::read_host(root.root() + "/restart-requests");
    ASSERT_TRUE(record);
    auto firstEnd = record->find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    std::string first = record->substr(0, firstEnd);
    std::string second = record->substr(firstEnd + 1);
    // EWX_REBOOT is recorded as flags=0x2. The surrounding spaces keep the pattern from matching
    // inside a longer field.
    EXPECT_NE(first.find(" reboot flags=0x2 "), std::string::npos) << first;
    EXPECT_NE(first.find(" shutdown-privilege=disabled"), std::string::npos) << first;
    // EWX_SHUTDOWN | EWX_FORCE is recorded as both words and the combined flags 0x5.
    EXPECT_NE(second.find(" shutdown force flags=0x5 "), std::string::npos) << second;
    EXPECT_EQ(second.back(), '\n');
    // The second record ends in its only newline, so the file holds exactly two lines.
    EXPECT_EQ(second.find('\n'), second.size() - 1);
}

} // namespace
