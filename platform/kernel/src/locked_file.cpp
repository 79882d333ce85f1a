// Appending to and taking the platform's state files under an exclusive lock.
#include "kernel/locked_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/host_errors.h"
#include "win32/fileops.h"

namespace vorn::kernel {
namespace {

bool write_all(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

LockedFile::LockedFile(const std::string& path, bool create) {
    if (create) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    }
    m_descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (m_descriptor < 0) {
        fail_with_errno();
        return;
    }
    while (::flock(m_descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) {
            fail_with_errno();
            ::close(m_descriptor);
            m_descriptor = -1;
            return;
        }
    }
}

LockedFile::~LockedFile() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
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
