/*
 * Small host file helpers: complete reads and writes that retry on EINTR, path splitting, creating
 * directory chains, the working directory, canonical paths and a copy that overwrites its target.
 * Descriptors are held by HostDescriptor, whose destructor closes them while keeping errno, so a
 * failure's errno still reaches the caller. Failures return false or nullopt with errno set.
 */
#include "host_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/file_object.h"

namespace vorn::kernel {

bool write_all(int descriptor, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        // A write of zero bytes becomes ENOSPC, so the loop cannot spin.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::string> read_whole_file(const std::string& path) {
    const HostDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return std::nullopt;
    }
    std::string contents;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return contents;
        }
        contents.append(chunk, static_cast<std::size_t>(got));
    }
}

// "/a/b" gives "/a", "/a" gives "/", and "a" gives an empty string.
std::string parent_directory(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// An existing directory returns true at once; an empty path returns false. Otherwise each prefix
// is made in turn: "/x/y/z" tries "/x", "/x/y", then the whole path when slash is npos.
bool make_directories(const std::string& path) {
    struct stat info {};
    if (path.empty() || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
        return !path.empty();
    }
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string step = path.substr(0, slash);
        // EEXIST is ignored at each step; the final stat still fails when the last part is an
        // existing file.
        if (::mkdir(step.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> working_directory() {
    std::string buffer(PATH_MAX, '\0');
    // Starts at PATH_MAX and doubles on ERANGE; the result is then cut at the terminating NUL.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return std::nullopt;
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::optional<std::string> canonical_path(const std::string& path) {
    // Resolves links and relative parts; a missing path gives nullopt.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}

bool copy_file_over(const std::string& from, const std::string& to) {
    const HostDescriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceInfo {};
    if (source.get() < 0 || ::fstat(source.get(), &sourceInfo) != 0) {
        return false;
    }
    if (!S_ISREG(sourceInfo.st_mode)) {
        errno = EINVAL;
        return false;
    }
    struct stat targetInfo {};
    if (::stat(to.c_str(), &targetInfo) == 0) {
        // Same device and inode means the same file, hard links included, so copying onto itself
        // fails with EEXIST rather than truncating the source.
        if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) {
            errno = EEXIST;
            return false;
        }
        if (!S_ISREG(targetInfo.st_mode)) {
            errno = EISDIR;
            return false;
        }
    }
    // A new target is created 0600 and gets the source's permission bits only after the whole copy
    // is written.
    const HostDescriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (target.get() < 0) {
        return false;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(source.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // At end of file got is 0: writing the empty view succeeds, then the loop breaks.
        if (got < 0 ||
            !write_all(target.get(), std::string_view(chunk, static_cast<std::size_t>(got)))) {
            return false;
        }
        if (got == 0) {
            break;
        }
    }
    return ::fchmod(target.get(), sourceInfo.st_mode & 07777) == 0;
}

} // namespace vorn::kernel
