// A host file descriptor owned by one object and closed when it ends, for the code that
// meets POSIX below the kernel and beside it: the key manager, the packet service and
// vornconfig's own files.
#pragma once

#include <unistd.h>

namespace vorn::secure {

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
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

} // namespace vorn::secure
