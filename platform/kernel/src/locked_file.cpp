// Appending to and taking the platform's state files under an exclusive lock.
#include "kernel/locked_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_files.h"
#include "kernel/host_errors.h"
#include "secure/durable_rename.h"
#include "secure/trusted_file.h"
#include "win32/fileops.h"

namespace vorn::kernel {
namespace {

bool names_held_file(const std::string& path, int descriptor) {
    struct stat held {};
    struct stat named {};
    return ::fstat(descriptor, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

} // namespace

LockedFile::LockedFile(const std::string& path, bool create) : m_path(path) {
    if (create) {
        make_directories(parent_directory(path));
    }
    while (open_checked(create)) {
        if (::flock(m_descriptor, LOCK_EX) != 0) {
            if (errno == EINTR) {
                continue;
            }
            fail_with_errno();
            close();
            return;
        }
        // A holder may have replaced the file while we waited: the lock that counts is
        // the one on the file the path names now.
        if (names_held_file(path, m_descriptor)) {
            return;
        }
        close();
    }
}

bool LockedFile::open_checked(bool create) {
    if (m_descriptor >= 0) {
        return true;
    }
    // Another user may have planted something at the path: a link, a FIFO, a file of
    // theirs. Nothing of it is read, written or waited for.
    vorn::secure::TrustedFile file(m_path, O_RDWR | (create ? O_CREAT : 0), 0644);
    if (!file.is_open()) {
        m_why = file.why();
        SetLastError(file.missing() ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return false;
    }
    m_descriptor = file.release();
    return true;
}

void LockedFile::close() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
}

LockedFile::~LockedFile() {
    close();
}

bool LockedFile::read_all(std::string& contents) const {
    contents.clear();
    char chunk[8192];
    off_t offset = 0;
    for (;;) {
        ssize_t got = ::pread(m_descriptor, chunk, sizeof chunk, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail_with_errno();
        }
        if (got == 0) {
            return true;
        }
        contents.append(chunk, static_cast<std::size_t>(got));
        offset += got;
    }
}

bool LockedFile::append_durably(const std::string& text) {
    struct stat info {};
    if (::fstat(m_descriptor, &info) != 0) {
        return fail_with_errno();
    }
    if (::lseek(m_descriptor, info.st_size, SEEK_SET) < 0) {
        return fail_with_errno();
    }
    if (write_all(m_descriptor, text) && ::fdatasync(m_descriptor) == 0) {
        return true;
    }
    int error = errno;
    // Nothing of a failed append may stay behind to be read as a line.
    while (::ftruncate(m_descriptor, info.st_size) != 0 && errno == EINTR) {
    }
    ::fdatasync(m_descriptor);
    SetLastError(error_from_errno(error));
    return false;
}

bool LockedFile::cut_to(std::size_t length) {
    if (::ftruncate(m_descriptor, static_cast<off_t>(length)) != 0 ||
        ::fdatasync(m_descriptor) != 0) {
        return fail_with_errno();
    }
    return true;
}

std::string next_version_path(const std::string& path) {
    return path + ".next";
}

std::string next_version_refusal(const std::string& path) {
    // Opened to be looked at only: a FIFO or a device is not opened at all.
    const vorn::secure::TrustedFile file(next_version_path(path), O_RDONLY);
    return file.is_open() || file.missing() ? std::string() : file.why();
}

bool LockedFile::replace_durably(const std::string& contents) {
    // Only the holder of the lock writes the next version, so its name can be fixed; one
    // left by a holder that died is simply written over. Something planted there (a link,
    // a FIFO, another user's file) is refused, and said why, never written through.
    const std::string next = next_version_path(m_path);
    vorn::secure::TrustedFile file(next, O_RDWR | O_CREAT, 0644);
    if (!file.is_open()) {
        m_why = file.why();
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const int descriptor = file.release();
    if (::flock(descriptor, LOCK_EX) != 0 || ::ftruncate(descriptor, 0) != 0 ||
        !write_all(descriptor, contents) || ::fsync(descriptor) != 0 ||
        !vorn::secure::durable_rename(next, m_path)) {
        int error = errno;
        ::close(descriptor);
        ::unlink(next.c_str());
        SetLastError(error_from_errno(error));
        return false;
    }
    close();
    m_descriptor = descriptor;
    return true;
}

bool append_locked(const std::string& path, const std::string& text) {
    LockedFile file(path, true);
    std::string contents;
    if (!file.is_open() || !file.read_all(contents)) {
        return false;
    }
    if (!contents.empty() && contents.back() != '\n' &&
        !file.cut_to(contents.find_last_of('\n') + 1)) {
        return false;
    }
    return file.append_durably(text);
}

} // namespace vorn::kernel
