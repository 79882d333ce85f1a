// File and directory operations on host paths, and delayed moves into the pending store.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_files.h"
#include "kernel/file_object.h"
#include "kernel/host_errors.h"
#include "kernel/paths.h"
#include "kernel/pending.h"
#include "win32/fileops.h"
#include "win32/files.h"

namespace {

using namespace vorn::kernel;

// On failure the last error is already set, so callers only return FALSE.
std::optional<std::string> resolve(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    auto host = host_path(fileName);
    if (!host) {
        SetLastError(path_error(fileName));
    }
    return host;
}

// True when someone holds the file open with share mode 0.
bool held_exclusively(const std::string& host) {
    // O_NONBLOCK keeps the open from waiting on a FIFO. A failed open counts as not held, leaving
    // the later unlink to report the real error.
    int descriptor = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    // A shared flock fails with EWOULDBLOCK only against an exclusive lock, which CreateFileA
    // takes for share mode 0; shared holders do not count.
    bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

// The full Windows form of a path, for a store that is read by another process later.
std::optional<std::string> full_windows_path(LPCSTR fileName) {
    // Any byte below 0x20, such as a tab, fails with ERROR_INVALID_NAME before the path is
    // resolved.
    for (LPCSTR c = fileName; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20) {
            SetLastError(ERROR_INVALID_NAME);
            return std::nullopt;
        }
    }
    auto host = resolve(fileName);
    if (!host) {
        return std::nullopt;
    }
    auto windows = windows_path(*host);
    // The host path has no Windows form, reported as path not found.
    if (!windows) {
        SetLastError(ERROR_PATH_NOT_FOUND);
    }
    return windows;
}

// Both paths are checked before anything is appended, so a bad destination adds nothing to the
// store. A null or empty new name records no destination. MOVEFILE_COPY_ALLOWED fails here with
// ERROR_INVALID_PARAMETER.
BOOL schedule(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    if ((flags & MOVEFILE_COPY_ALLOWED) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PendingOperation operation;
    operation.flags = flags;
    auto source = full_windows_path(existingFileName);
    if (!source) {
        return FALSE;
    }
    operation.source = *source;
    if (newFileName != nullptr && *newFileName != '\0') {
        auto destination = full_windows_path(newFileName);
        if (!destination) {
            return FALSE;
        }
        operation.destination = *destination;
    }
    if (!append_pending_operation(operation)) {
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// If the copy succeeds but unlink fails, both files remain; errno from the failed step becomes the
// last error.
BOOL copy_then_delete(const std::string& from, const std::string& to) {
    if (!vorn::kernel::copy_file_over(from, to) || ::unlink(from.c_str()) != 0) {
        SetLastError(error_from_errno(errno));
        return FALSE;
    }
    return TRUE;
}

// Existence checks use lstat, so a symbolic link is moved or replaced as the link itself. The
// source check only confirms it exists, e.g. a missing one gives ERROR_FILE_NOT_FOUND.
BOOL move_now(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    auto from = resolve(existingFileName);
    if (!from) {
        return FALSE;
    }
    if (newFileName == nullptr || *newFileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto to = resolve(newFileName);
    if (!to) {
        return FALSE;
    }
    struct stat info {};
    if (::lstat(from->c_str(), &info) != 0) {
        return fail_with_errno();
    }
    bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    if (::lstat(to->c_str(), &info) == 0) {
        if (!replace) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // A destination that is itself a directory is never replaced, even with
        // MOVEFILE_REPLACE_EXISTING.
        if (S_ISDIR(info.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (::rename(from->c_str(), to->c_str()) != 0) {
        // EXDEV means different filesystems; copy and delete are used only with
        // MOVEFILE_COPY_ALLOWED, otherwise it maps to ERROR_NOT_SAME_DEVICE.
        if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) != 0) {
            return copy_then_delete(*from, *to);
        }
        return fail_with_errno();
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

} // namespace

// stat follows links. Only the directory and read-only (no owner write bit) attributes are
// derived; a plain writable file gets FILE_ATTRIBUTE_NORMAL alone.
DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
    auto host = resolve(fileName);
    struct stat info {};
    if (!host || ::stat(host->c_str(), &info) != 0) {
        // When resolve failed it already set the error, so errno is used only for a failed stat.
        if (host) {
            fail_with_errno();
        }
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if ((info.st_mode & S_IWUSR) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    auto object = find_handle_as<FileObject>(file);
    struct stat info {};
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    // A nonnegative known size (CreateFileA gives one for share mode 0) is used as is; otherwise
    // fstat reports the current size.
    std::int64_t known = object->known_size();
    if (known < 0 && ::fstat(object->descriptor(), &info) != 0) {
        fail_with_errno();
        return INVALID_FILE_SIZE;
    }
    // Low 32 bits are returned, high through sizeHigh: 5 GiB (0x140000000) gives 0x40000000 and
    // high 1. Success is set so a low part equal to INVALID_FILE_SIZE can be told from failure.
    auto size = static_cast<std::uint64_t>(known >= 0 ? known : info.st_size);
    if (sizeHigh != nullptr) {
        *sizeHigh = static_cast<DWORD>(size >> 32);
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
    auto object = find_handle_as<FileObject>(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    std::int64_t move = distance;
    if (distanceHigh != nullptr) {
        // The halves join as unsigned bits: high -1 and low 0xFFFFFFFE make -2. Without
        // distanceHigh the 32-bit distance is sign-extended.
        move = static_cast<std::int64_t>((static_cast<std::uint64_t>(*distanceHigh) << 32) |
                                         static_cast<DWORD>(distance));
    }
    // The pointer is the object's own; only a move from the end asks the host for the size.
    std::int64_t position = -1;
    switch (moveMethod) {
    case FILE_BEGIN:
        position = move;
        break;
    case FILE_CURRENT:
        // Overflow becomes -1 and so ERROR_NEGATIVE_SEEK.
        if (__builtin_add_overflow(object->position(), move, &position)) {
            position = -1;
        }
        break;
    case FILE_END:
        position = ::lseek(object->descriptor(), static_cast<off_t>(move), SEEK_END);
        // The host adds the move to the end; a result before the start gives EINVAL, which falls
        // through to ERROR_NEGATIVE_SEEK.
        if (position < 0 && errno != EINVAL) {
            fail_with_errno();
            return INVALID_SET_FILE_POINTER;
        }
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Positions past the end are allowed; only negative ones fail, including a negative move from
    // FILE_BEGIN.
    if (position < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    object->set_position(position);
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
    }
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

BOOL WINAPI SetEndOfFile(HANDLE file) {
    auto object = find_handle_as<FileObject>(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Cuts or extends the file to the handle's position; size_changed keeps any known size in
    // step.
    if (::ftruncate(object->descriptor(), static_cast<off_t>(object->position())) != 0) {
        return fail_with_errno();
    }
    object->size_changed(object->position());
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read,
                     LPOVERLAPPED overlapped) {
    if (read != nullptr) {
        *read = 0;
    }
    auto object = find_handle_as<FileObject>(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Overlapped reads are refused; a null buffer is allowed only for a zero-byte read.
    if (overlapped != nullptr || (buffer == nullptr && toRead > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ssize_t got = -1;
    do {
        // Reads at the object's own position, retrying on EINTR. At or past the end 0 bytes come
        // back with TRUE; the position advances by the bytes read.
        got = ::pread(object->descriptor(), buffer, toRead, static_cast<off_t>(object->position()));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return fail_with_errno();
    }
    object->set_position(object->position() + got);
    if (read != nullptr) {
        *read = static_cast<DWORD>(got);
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR fileName) {
    auto host = resolve(fileName);
    if (!host) {
        return FALSE;
    }
    struct stat info {};
    // lstat, so a link is deleted, not its target.
    if (::lstat(host->c_str(), &info) != 0) {
        return fail_with_errno();
    }
    if (S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (held_exclusively(*host)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    if (::unlink(host->c_str()) != 0) {
        return fail_with_errno();
    }
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    auto host = resolve(pathName);
    if (!host) {
        return FALSE;
    }
    if (::mkdir(host->c_str(), 0777) != 0) {
        // EEXIST becomes ERROR_ALREADY_EXISTS here rather than the ERROR_FILE_EXISTS
        // error_from_errno gives.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : error_from_errno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR pathName) {
    auto host = resolve(pathName);
    if (!host) {
        return FALSE;
    }
    // The root of a drive is the drive itself, never removed.
    auto windows = windows_path(*host);
    // A drive root such as "C:\" is three characters long. If no Windows form is found, removal
    // goes ahead.
    if (windows && windows->size() <= 3) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::rmdir(host->c_str()) != 0) {
        return fail_with_errno();
    }
    return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    if (existingFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The delay flag alone chooses: scheduled entries are written to the pending store, everything
    // else moves now.
    if ((flags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0) {
        return schedule(existingFileName, newFileName, flags);
    }
    return move_now(existingFileName, newFileName, flags);
}
