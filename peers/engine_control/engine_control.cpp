// The engine's control protocol: a request of "key=value" lines ending in an empty line
// ("set=1" and the settings, or "get=1"), answered by "key=value" lines and "errno=N" and an
// empty line, one exchange to a connection.
#include "vorn/engine_control.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>

#include "engine_answer.h"
#include "keymgr_wire.h"
#include "secure/descriptor.h"
#include "socket_trust.h"

namespace vorn::engine {

namespace {

// The same three seconds bound the request's write and, separately, the answer's read (as 3 * 1000
// = 3000 ms), so one exchange can take up to about six seconds.
constexpr int kAnswerSeconds = 3;
constexpr std::size_t kPrivateKeyBytes = 32;

// A path must fit in sun_path with its terminating NUL: a path one byte shorter than sun_path
// fits, and one exactly as long is refused. After connecting, the peer's credentials are checked
// too, so a process of another user bound at a path that passed the file checks is still refused.
bool connect_to(int fd, const std::string& path, std::string& why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        why = "the engine's socket path is too long";
        return false;
    }
    // Copying size() + 1 bytes brings the NUL along.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        why = "the engine does not answer on " + path + ": " + std::strerror(errno);
        return false;
    }
    if (auto untrusted = untrusted_peer(fd)) {
        why = *untrusted;
        return false;
    }
    return true;
}

} // namespace

// The name is judged once, here; an invalid name still builds m_path, but every exchange refuses
// before touching the file system.
EngineControl::EngineControl(std::string_view interfaceName, std::string directory)
    : m_validName(vorn::keymgr::valid_interface_name(interfaceName)),
      m_path(std::move(directory) + "/" + std::string(interfaceName) + ".sock") {}

// The steps run in a fixed order: name, socket file, connect and peer check, write, read. Each
// step returns early with why set, and peers is cleared first so that any failure leaves it empty.
bool EngineControl::exchange(const void* request, std::size_t size, std::vector<EnginePeer>& peers,
                             std::string& why) const {
    peers.clear();
    if (!m_validName) {
        why = "not an interface name";
        return false;
    }
    if (auto untrusted = untrusted_socket(m_path)) {
        why = *untrusted;
        return false;
    }
    vorn::secure::Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        why = std::string("no socket to be had: ") + std::strerror(errno);
        return false;
    }
    if (!connect_to(fd.get(), m_path, why)) {
        return false;
    }
    if (!vorn::keymgr::write_all(fd.get(), request, size,
                                 vorn::keymgr::deadline_in(kAnswerSeconds))) {
        why = "the engine's socket took no request";
        return false;
    }
    return read_engine_answer(fd.get(), kAnswerSeconds * 1000, peers, why);
}

// Each of lines ends in '\n', so the added '\n' makes the empty line that ends the request. For
// example, "listen_port=51820\n" becomes "set=1\nlisten_port=51820\n\n", and empty lines become
// "set=1\n\n".
bool EngineControl::set(std::string_view lines, std::string& why) const {
    std::string request = "set=1\n";
    request.append(lines);
    request += '\n';
    std::vector<EnginePeer> none;
    return exchange(request.data(), request.size(), none, why);
}

bool EngineControl::set_private_key(const vorn::secure::SecretBytes& secret,
                                    std::string& why) const {
    if (secret.size() != kPrivateKeyBytes) {
        why = "a private key is 32 bytes";
        return false;
    }
    static constexpr char kHead[] = "set=1\nprivate_key=";
    static constexpr char kDigits[] = "0123456789abcdef";
    // The size is 18 bytes of head, 64 hex digits and 2 newlines, 84 in all. It is built in
    // SecretBytes rather than a std::string so the key's digits stay in memory for secrets.
    vorn::secure::SecretBytes request(sizeof kHead - 1 + 2 * kPrivateKeyBytes + 2);
    if (!request.ok()) {
        why = "no locked memory for the key";
        return false;
    }
    unsigned char* out = request.data();
    std::memcpy(out, kHead, sizeof kHead - 1);
    out += sizeof kHead - 1;
    // Each byte is written as two lowercase hex digits, high nibble first, so 0xA7 becomes "a7".
    for (std::size_t i = 0; i < kPrivateKeyBytes; ++i) {
        *out++ = static_cast<unsigned char>(kDigits[secret.data()[i] >> 4]);
        *out++ = static_cast<unsigned char>(kDigits[secret.data()[i] & 0x0f]);
    }
    *out++ = '\n';
    *out = '\n';
    std::vector<EnginePeer> none;
    return exchange(request.data(), request.size(), none, why);
}

bool EngineControl::get_peers(std::vector<EnginePeer>& peers, std::string& why) const {
    // The -1 drops the array's NUL, sending the 7 bytes "get=1\n\n".
    static constexpr char kGet[] = "get=1\n\n";
    return exchange(kGet, sizeof kGet - 1, peers, why);
}

} // namespace vorn::engine
