#include "output_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vornconfig {

namespace {

// Closes the descriptor on every path.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    // Closes it now, for the error a late write reports; false when that failed.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

} // namespace

std::string write_output_file(const std::string& path, const std::string& text, bool overwrite) {
    // O_EXCL also refuses a symbolic link, dangling or not, so nothing is written through it.
    Descriptor file(::open(path.c_str(),
                           O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL), 0644));
    if (file.get() < 0) {
        return errno == EEXIST ? std::string("exists already; --force overwrites it")
                               : std::string("cannot be written: ") + std::strerror(errno);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(file.get(), text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return std::string("cannot be written: ") + std::strerror(wrote < 0 ? errno : EIO);
        }
        done += static_cast<std::size_t>(wrote);
    }
    return file.close() ? "" : std::string("cannot be written: ") + std::strerror(errno);
}

} // namespace vornconfig
