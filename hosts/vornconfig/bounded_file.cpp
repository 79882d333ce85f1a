#include "bounded_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "secure/trusted_file.h"

namespace vornconfig {

namespace {

// What is wrong with a file of this kind, or "" for a regular file. The mode is stat's,
// never a symbolic link's.
std::string not_a_file(mode_t mode) {
    if (S_ISREG(mode)) {
        return "";
    }
    const char* type = vorn::secure::special_file_type(mode);
    return type != nullptr ? std::string("is ") + type + ", not a file" : "is not a regular file";
}

std::string failure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "no such file";
    case EACCES:
    case EPERM:
        return "not allowed to read it";
    case EISDIR:
        return "is a directory, not a file";
    default:
        return std::string("cannot be read (") + std::strerror(error) + ")";
    }
}

// The file opened, or -1 with why set.
int open_regular(const std::string& hostPath, std::string& why) {
    // Looked at before it is opened: opening a FIFO or a device may wait or act.
    struct stat seen {};
    if (::stat(hostPath.c_str(), &seen) != 0) {
        why = failure(errno);
        return -1;
    }
    if (why = not_a_file(seen.st_mode); !why.empty()) {
        return -1;
    }
    // Without waiting all the same, should something else have taken its place meanwhile.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = failure(errno);
    }
    return fd;
}

} // namespace

BoundedFile::BoundedFile(const std::string& hostPath) : m_file(open_regular(hostPath, m_why)) {
    struct stat opened {};
    if (m_file.get() < 0) {
        return;
    }
    if (::fstat(m_file.get(), &opened) != 0) {
        m_why = failure(errno);
        return;
    }
    if (m_why = not_a_file(opened.st_mode); !m_why.empty()) {
        return;
    }
    // A file the platform holds exclusively (share mode 0) is being written by its holder.
    if (::flock(m_file.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        m_why = "another program holds it";
        return;
    }
    m_size = static_cast<std::uint64_t>(opened.st_size);
    if (m_size == 0) {
        m_why = "is empty";
    }
}

bool BoundedFile::read(vorn::secure::SecretBytes& into, std::size_t count) {
    const std::size_t had = into.size();
    if (!into.resize(had + count)) {
        m_why = "cannot be read (no memory for it)";
        return false;
    }
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::read(m_file.get(), into.data() + had + filled, count - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            m_why = failure(errno);
            into.resize(had);
            return false;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    into.resize(had + filled); // shrinking keeps the block
    return true;
}

std::string too_large(std::uint64_t size) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    const std::string shown = size >= kMiB ? std::to_string((size + kMiB - 1) / kMiB) + " MiB"
                                           : std::to_string((size + 1023) / 1024) + " KiB";
    return "larger than " + std::to_string(kFileLimit / 1024) + " KiB (" + shown +
           "), so not a key or certificate file";
}

std::string read_bounded(const std::string& hostPath, vorn::secure::SecretBytes& bytes) {
    BoundedFile file(hostPath);
    if (!file.is_open()) {
        return file.why();
    }
    if (file.size() > kFileLimit) {
        return too_large(file.size());
    }
    // Room for the largest file taken at once, so the bytes never move as they come; one
    // byte more tells a file that grew past the limit since it was looked at.
    bytes = vorn::secure::SecretBytes();
    if (!file.read(bytes, kFileLimit + 1)) {
        bytes = vorn::secure::SecretBytes();
        return file.why();
    }
    if (bytes.size() > kFileLimit) {
        const std::uint64_t size = bytes.size();
        bytes = vorn::secure::SecretBytes();
        return too_large(size);
    }
    if (bytes.empty()) {
        return "is empty";
    }
    return "";
}

} // namespace vornconfig
