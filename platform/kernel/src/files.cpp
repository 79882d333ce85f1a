// CreateFileA on host files. Share mode 0 is exclusive between all openers, in this
// process and others, through an advisory lock; any other share mode shares the file
// with everyone who shares it too.
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/devices.h"
#include "kernel/file_object.h"
#include "kernel/host_errors.h"
#include "kernel/paths.h"
#include "win32/files.h"

namespace vorn::kernel {

HostDescriptor::~HostDescriptor() {
    if (m_descriptor >= 0) {
        const int saved = errno; // a failure being reported keeps its own errno
        ::close(m_descriptor);
        errno = saved;
    }
}

FileObject::~FileObject() {
    if (m_deleteOnClose) {
        ::unlink(m_hostPath.c_str());
    }
}

} // namespace vorn::kernel

namespace {

constexpr int kReopenAttempts = 8;

// Whether host still names the open file; held is what the descriptor's file is.
bool still_named(int descriptor, const std::string& host, struct stat& held) {
    struct stat named {};
    return ::fstat(descriptor, &held) == 0 && ::stat(host.c_str(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

int open_flags(DWORD access, DWORD disposition) {
    int flags = O_CLOEXEC;
    bool reads = (access & GENERIC_READ) != 0;
    bool writes = (access & GENERIC_WRITE) != 0;
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
        return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
        return flags;
    case OPEN_ALWAYS:
        return flags | O_CREAT;
    case TRUNCATE_EXISTING:
        return flags | O_TRUNC;
    default:
        return -1;
    }
}

// Opens with flags and tells whether the file was there before: a creating open is first
// tried without O_CREAT, so that the common case (the file is there) costs one call.
int open_telling_existence(const char* path, int flags, bool& existed) {
    existed = (flags & O_EXCL) == 0;
    if ((flags & O_CREAT) == 0 || (flags & O_EXCL) != 0) {
        return ::open(path, flags, 0666);
    }
    int fd = ::open(path, flags & ~O_CREAT, 0666);
    if (fd >= 0 || errno != ENOENT) {
        return fd;
    }
    // Missing (or a dangling link, whose target the creating open makes, as before).
    existed = false;
    return ::open(path, flags, 0666);
}

// Opens the file a Windows path names, host holding the first guess at its host path. Most
// guesses are right, and then one open settles it; otherwise host becomes what the
// case-insensitive lookup finds (or where a new file goes) and that is opened.
int open_named(LPCSTR fileName, int flags, std::string& host, bool& existed) {
    // A creating-only open never opens what is there, so it goes by the lookup alone.
    if ((flags & O_EXCL) == 0) {
        existed = true;
        int fd = ::open(host.c_str(), flags & ~O_CREAT, 0666);
        if (fd >= 0 || (errno != ENOENT && errno != ENOTDIR)) {
            return fd;
        }
    }
    auto found = (flags & O_EXCL) == 0 ? vorn::kernel::host_path_not_as_written(fileName)
                                       : vorn::kernel::host_path(fileName);
    if (!found) {
        errno = vorn::kernel::path_error(fileName) == ERROR_INVALID_NAME ? EILSEQ : ENOENT;
        return -1;
    }
    host = std::move(*found);
    return open_telling_existence(host.c_str(), flags, existed);
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): long, the dispositions and lock checks in order
HANDLE WINAPI CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE) {
    using namespace vorn::kernel;
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (is_device_path(fileName)) {
        return open_device(fileName, flagsAndAttributes);
    }
    auto host = host_path_first_guess(fileName);
    int flags = open_flags(desiredAccess, creationDisposition);
    if (!host) {
        SetLastError(path_error(fileName));
        return INVALID_HANDLE_VALUE;
    }
    if (flags == -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Truncation waits until the share check has passed, so a refused open changes nothing.
    const bool truncate = (flags & O_TRUNC) != 0;
    flags &= ~O_TRUNC;
    bool existed = false;
    struct stat held {};
    int fd = open_named(fileName, flags, *host, existed);
    for (int attempt = 0;; ++attempt) {
        if (fd < 0) {
            SetLastError(error_from_errno(errno));
            return INVALID_HANDLE_VALUE;
        }
        int lock = shareMode == 0 ? LOCK_EX : LOCK_SH;
        if (::flock(fd, lock | LOCK_NB) != 0) {
            ::close(fd);
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        // Whoever held the lock may have renamed or replaced the file before letting go (the
        // next start renames WININIT.INI): the handle must be the file the name names now.
        if (!still_named(fd, *host, held)) {
            ::close(fd);
            if (attempt + 1 < kReopenAttempts) {
                fd = open_telling_existence(host->c_str(), flags, existed);
                continue;
            }
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        break;
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        SetLastError(error_from_errno(errno));
        return INVALID_HANDLE_VALUE;
    }
    bool deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    bool writable = (desiredAccess & GENERIC_WRITE) != 0;
    std::int64_t size = truncate ? 0 : static_cast<std::int64_t>(held.st_size);
    HANDLE handle = insert_handle(std::make_shared<FileObject>(
        fd, std::move(*host), writable, deleteOnClose, shareMode == 0 ? size : -1));
    // As Win32 does, opening an existing file with OPEN_ALWAYS or CREATE_ALWAYS reports it.
    bool reportsExisting =
        creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS;
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}
