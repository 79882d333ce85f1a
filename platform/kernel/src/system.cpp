// The Windows directory.
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include "kernel/paths.h"
#include "win32/system.h"

namespace {

// The Windows directory is made on first use. Its name is asked for often (every scheduled
// rename asks), so a process makes sure of it once for each place drive C maps to.
void make_sure_of_windows_directory() {
    static std::mutex s_lock;
    static std::string s_madeUnder; // drive C's host directory when it was made sure of
    auto drive = vorn::kernel::drive_directory('C');
    std::lock_guard guard(s_lock);
    if (drive && *drive == s_madeUnder) {
        return;
    }
    auto windows = vorn::kernel::windows_directory();
    struct stat info {};
    if (drive && windows && ::stat(windows->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        s_madeUnder = *drive;
    }
}

} // namespace

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    static const char kWindows[] = "C:\\WINDOWS";
    constexpr UINT kLength = sizeof kWindows - 1;
    make_sure_of_windows_directory();
    if (buffer == nullptr || size <= kLength) {
        return kLength + 1;
    }
    std::memcpy(buffer, kWindows, kLength + 1);
    return kLength;
}
