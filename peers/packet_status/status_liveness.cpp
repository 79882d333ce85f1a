// vornd's lock beside its status: taken by vornd, looked at by the readers.
#include "vorn/status_liveness.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "secure/trusted_directory.h"
#include "secure/trusted_file.h"
#include "status_writer.h"

namespace vorn::packet {

namespace {

// The whole file, as one open file description's own lock (F_OFD_*): a child that inherits
// the descriptor before its exec closes it does not keep the lock, and a reader in vornd's
// own process (a test) sees it like any other.
struct flock whole_file(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

} // namespace

std::string status_lock_path(const std::string& statusPath) {
    return statusPath + ".lock";
}

StatusWriter status_writer(const std::string& statusPath) {
    const std::string path = status_lock_path(statusPath);
    StatusWriter writer;
    // A link is never followed, a FIFO or a device never opened.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        return writer;
    }
    if (!S_ISREG(named.st_mode)) {
        writer.state = StatusWriter::State::untrusted;
        writer.why = path + ": not a regular file";
        return writer;
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return writer;
    }
    struct flock probe = whole_file(F_RDLCK);
    if (auto why = secure::untrusted_file(path, descriptor)) {
        writer.state = StatusWriter::State::untrusted;
        writer.why = *why;
    } else if (::fcntl(descriptor, F_OFD_GETLK, &probe) == 0) {
        writer.state =
            probe.l_type == F_UNLCK ? StatusWriter::State::gone : StatusWriter::State::alive;
    }
    ::close(descriptor);
    return writer;
}

StatusLiveness::StatusLiveness(const std::string& statusPath) {
    const std::string path = status_lock_path(statusPath);
    if (auto why = secure::untrusted_directory_of(path)) {
        m_why = *why;
        return;
    }
    if (status_writer(statusPath).state == StatusWriter::State::alive) {
        m_elsewhere = true;
        m_why = path + ": held by another process (another vornd?)";
        return;
    }
    std::string fresh = path + ".XXXXXX";
    const int descriptor = ::mkostemp(fresh.data(), O_CLOEXEC);
    if (descriptor < 0) {
        m_why = path + ": " + std::strerror(errno);
        return;
    }
    struct flock lock = whole_file(F_WRLCK);
    const std::string pid = std::to_string(::getpid()) + "\n";
    errno = 0;
    if (::fchmod(descriptor, 0644) != 0 || ::fcntl(descriptor, F_OFD_SETLK, &lock) != 0 ||
        ::write(descriptor, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()) ||
        ::rename(fresh.c_str(), path.c_str()) != 0) {
        m_why = path + ": " + (errno != 0 ? std::strerror(errno) : "the pid cannot be written");
        ::unlink(fresh.c_str());
        ::close(descriptor);
        return;
    }
    m_descriptor = descriptor;
}

StatusLiveness::~StatusLiveness() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

} // namespace vorn::packet
