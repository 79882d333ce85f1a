// A relay between key manager clients and the real keymgrd that counts the requests it
// passes by operation, so a test can tell which requests a command made (how many
// listing pages, say) without looking into either side. Each connection carries one
// request frame and its reply frame; they are passed on unchanged, unless the test spoils
// the replies of an operation (a key manager that answers malformed).
//
//   KeymgrRelay relay(root() + "/run/relay.sock", socket_path());
//   ... a client with VORN_KEYMGR_SOCKET at relay.path() ...
//   EXPECT_EQ(relay.count(11), 0);
#pragma once

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorn::test {

class KeymgrRelay {
public:
    KeymgrRelay(std::string path, std::string target)
        : m_path(std::move(path)), m_target(std::move(target)) {
        ::unlink(m_path.c_str());
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = address_of(m_path);
        if (m_listener >= 0 &&
            ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listener, 16) == 0) {
            m_thread = std::thread([this] { serve(); });
        }
    }
    ~KeymgrRelay() {
        if (m_listener >= 0) {
            ::shutdown(m_listener, SHUT_RDWR);
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_listener >= 0) {
            ::close(m_listener);
        }
        ::unlink(m_path.c_str());
    }
    KeymgrRelay(const KeymgrRelay&) = delete;
    KeymgrRelay& operator=(const KeymgrRelay&) = delete;

    bool listening() const { return m_thread.joinable(); }
    const std::string& path() const { return m_path; }
    // Requests passed with that operation code.
    int count(std::uint8_t op) const { return m_counts[op].load(); }
    // From now on the replies to op lose their last byte (their length says so): whatever
    // their last field was, it is cut short.
    void spoil(std::uint8_t op, bool spoiled) { m_spoiled[op] = spoiled; }

private:
    static sockaddr_un address_of(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    static bool read_all(int fd, void* data, std::size_t size) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        while (size > 0) {
            const ssize_t got = ::read(fd, bytes, size);
            if (got <= 0) {
                return false;
            }
            bytes += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

    static bool write_all(int fd, const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (put <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(put);
        }
        return true;
    }

    // One frame: its length (u32, little-endian) and body, as read.
    static bool read_frame(int fd, std::vector<std::uint8_t>& frame) {
        std::uint8_t length[4];
        if (!read_all(fd, length, sizeof length)) {
            return false;
        }
        const std::uint32_t size = length[0] | (length[1] << 8) | (length[2] << 16) |
                                   (static_cast<std::uint32_t>(length[3]) << 24);
        if (size == 0 || size > (1u << 20)) {
            return false;
        }
        frame.assign(length, length + 4);
        frame.resize(4 + size);
        return read_all(fd, frame.data() + 4, size);
    }

    void pass(int client) {
        std::vector<std::uint8_t> request;
        if (!read_frame(client, request)) {
            return;
        }
        ++m_counts[request[4]];
        const int service = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = address_of(m_target);
        std::vector<std::uint8_t> reply;
        if (service >= 0 &&
            ::connect(service, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            write_all(service, request) && read_frame(service, reply)) {
            if (m_spoiled[request[4]] && reply.size() > 4 + 4) {
                reply.pop_back();
                const std::uint32_t size = static_cast<std::uint32_t>(reply.size() - 4);
                for (int i = 0; i < 4; ++i) {
                    reply[i] = static_cast<std::uint8_t>(size >> (8 * i));
                }
            }
            write_all(client, reply);
        }
        if (service >= 0) {
            ::close(service);
        }
    }

    void serve() {
        for (;;) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            pass(client);
            ::close(client);
        }
    }

    std::string m_path;
    std::string m_target;
    int m_listener = -1;
    std::thread m_thread;
    std::array<std::atomic<int>, 256> m_counts{};
    std::array<std::atomic<bool>, 256> m_spoiled{};
};

} // namespace vorn::test
