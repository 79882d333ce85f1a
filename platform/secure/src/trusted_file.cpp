// Files that another user may have planted: checked before anything in them is believed.
#include "secure/trusted_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::secure {
namespace {

const char* type_name(mode_t mode) {
    const char* type = special_file_type(mode);
    return type != nullptr ? type : "not a regular file";
}

// Another user could change the file: it is theirs, or others may write it. Group write
// counts only for a group other than this process's own.
const char* not_ours(const struct stat& info) {
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        return "owned by another user";
    }
    if ((info.st_mode & S_IWOTH) != 0 ||
        ((info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid())) {
        return "writable by other users";
    }
    return nullptr;
}

std::string parent_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

const char* special_file_type(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return nullptr;
}

std::optional<std::string> untrusted_file(const std::string& path, int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        return path + ": " + std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return path + ": " + type_name(info.st_mode) + ", not a regular file";
    }
    if (const char* why = not_ours(info)) {
        return path + ": " + why;
    }
    return std::nullopt;
}

TrustedFile::TrustedFile(const std::string& path, int flags, mode_t mode) {
    if (auto why = untrusted_directory_of(path)) {
        // No directory, no file: missing rather than refused.
        struct stat directory {};
        m_missing = ::stat(parent_of(path).c_str(), &directory) != 0 && errno == ENOENT;
        m_why = *why;
        return;
    }
    // Whatever is planted there is looked at before it is opened: a device is never
    // opened at all, and a FIFO would make the open wait for a writer.
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        m_why = path + ": " + type_name(named.st_mode) + ", not a regular file";
        return;
    }
    m_descriptor = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (m_descriptor < 0) {
        int error = errno;
        m_missing = error == ENOENT;
        m_why = path + ": " +
                (error == ELOOP   ? "a symbolic link, not a regular file"
                 : error == ENXIO ? "not a regular file"
                                  : std::strerror(error));
        return;
    }
    if (auto why = untrusted_file(path, m_descriptor)) {
        m_why = *why;
        ::close(m_descriptor);
        m_descriptor = -1;
        return;
    }
    ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) & ~O_NONBLOCK);
}

TrustedFile::~TrustedFile() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

int TrustedFile::release() {
    int descriptor = m_descriptor;
    m_descriptor = -1;
    return descriptor;
}

} // namespace vorn::secure
