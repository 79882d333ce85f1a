// The socket layer: a start count, the sockets it made, and the per-thread last error.
#include <winsock.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bsd.h"

namespace {

// The highest version granted: WSAStartup grants the requested version unless either byte exceeds
// 1, so 1.0 and 1.1 stay as asked while 2.2 becomes 1.1.
constexpr std::uint16_t kHighVersion = MAKEWORD(1, 1);

// The start count and the sockets are changed under the lock. Every datagram's path reads
// them without it: the count is atomic, and the sockets below kMarked are also marked in
// a bitmap (others are looked up under the lock). Taking the lock would make the check no
// more certain, as a socket may be closed between any check and the send that follows.
std::mutex s_lock;
std::atomic<int> s_startCount{0};
std::set<int> s_sockets;
// Descriptors 0 to 1023 each own one bit in s_marks: descriptor 70 is word 70 / 64 = 1, bit 70 %
// 64 = 6, so 16 words cover them all.
constexpr int kMarked = 1024;
std::atomic<std::uint64_t> s_marks[kMarked / 64];
// Per thread, so one thread's failure never overwrites the error another thread is about to read;
// fail() is the only writer.
thread_local int t_lastError = 0;

// Called under the lock, as s_sockets changes.
void mark(int descriptor, bool open) {
    // Descriptors outside 0 to 1023 get no bit and are found only in s_sockets.
    if (descriptor >= 0 && descriptor < kMarked) {
        std::uint64_t bit = std::uint64_t{1} << (descriptor % 64);
        if (open) {
            s_marks[descriptor / 64].fetch_or(bit);
        } else {
            s_marks[descriptor / 64].fetch_and(~bit);
        }
    }
}

bool is_open_socket(SOCKET s) {
    // A SOCKET below 1024 is answered from its bit alone, without the lock; any larger value,
    // INVALID_SOCKET included, goes to the set.
    if (s < static_cast<SOCKET>(kMarked)) {
        return (s_marks[s / 64].load() >> (s % 64) & 1U) != 0;
    }
    std::lock_guard guard(s_lock);
    // Values above INT32_MAX cannot be in a set of int, so they are rejected before the narrowing
    // cast.
    return s <= static_cast<SOCKET>(INT32_MAX) && s_sockets.count(static_cast<int>(s)) != 0;
}

int fail(int error) {
    t_lastError = error;
    return SOCKET_ERROR;
}

bool started() {
    return s_startCount.load() > 0;
}

// Maps an errno from the BSD layer to a Winsock code; running out of descriptors (EMFILE, ENFILE)
// is reported as WSAENOBUFS, and any errno not listed becomes WSAEINVAL.
int error_for(int error) {
    switch (error) {
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE:
        return WSAENOBUFS;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EBADF:
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EFAULT:
        return WSAEFAULT;
    default:
        return WSAEINVAL;
    }
}

// Copies at most size - 1 characters and always terminates, so a longer text is cut; size must be
// at least 1.
void copy_text(char* destination, std::size_t size, const char* text) {
    std::strncpy(destination, text, size - 1);
    destination[size - 1] = '\0';
}

// The answer of the last gethostbyaddr on this thread, in the shape Winsock hands out.
struct HostStorage {
    // Owns the strings: the alias pointers and h_name point into it, so everything handed out
    // stays valid only until this thread's next gethostbyaddr rebuilds it.
    vorn::winsock::bsd::HostAnswer answer;
    std::vector<char*> aliases;
    std::vector<std::uint32_t> addresses;
    // Points into addresses, not into answer, so the list shares the lifetime of this thread's
    // storage.
    std::vector<char*> addressList;
    hostent entry{};
};
thread_local HostStorage t_host;

// Byte order is swapped only on little-endian hosts, so one function serves both directions:
// 0x01020304 becomes 0x04030201 there and is unchanged on big-endian hosts.
std::uint32_t swap_if_little(std::uint32_t value) {
    if constexpr (std::endian::native == std::endian::little) {
        return __builtin_bswap32(value);
    }
    return value;
}

u_short swap_if_little(u_short value) {
    if constexpr (std::endian::native == std::endian::little) {
        return __builtin_bswap16(value);
    }
    return value;
}

} // namespace

// Errors here are returned directly rather than through WSAGetLastError; each successful call
// raises the count once and must be balanced by one WSACleanup.
int WSAStartup(std::uint16_t versionRequested, LPWSADATA data) {
    if (data == nullptr) {
        return WSAEFAULT;
    }
    if (LOBYTE(versionRequested) < 1) {
        return WSAVERNOTSUPPORTED;
    }
    std::uint16_t version = versionRequested;
    if (LOBYTE(versionRequested) > 1 || HIBYTE(versionRequested) > 1) {
        version = kHighVersion;
    }
    std::memset(data, 0, sizeof *data);
    data->wVersion = version;
    data->wHighVersion = kHighVersion;
    copy_text(data->szDescription, sizeof data->szDescription, "PC-VORN sockets over BSD sockets");
    copy_text(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    data->iMaxSockets = 1024;
    // 65507 is the largest IPv4 UDP payload: 65535 minus the 20-byte IP header and the 8-byte UDP
    // header.
    data->iMaxUdpDg = 65507;
    std::lock_guard guard(s_lock);
    ++s_startCount;
    return 0;
}

int WSACleanup() {
    std::set<int> closing;
    {
        std::lock_guard guard(s_lock);
        // Cleanup without a matching start leaves the count at zero and fails.
        if (s_startCount == 0) {
            return fail(WSANOTINITIALISED);
        }
        if (--s_startCount == 0) {
            // The last release takes every socket out of the set and clears its bit while still
            // under the lock, so datagram paths stop accepting them before any is closed.
            closing.swap(s_sockets);
            for (int descriptor : closing) {
                mark(descriptor, false);
            }
        }
    }
    // The last release closes whatever sockets are still open, as the layer goes away.
    for (int descriptor : closing) {
        vorn::winsock::bsd::close_socket(descriptor);
    }
    return 0;
}

int WSAGetLastError() {
    return t_lastError;
}

SOCKET socket(int family, int type, int protocol) {
    if (!started()) {
        fail(WSANOTINITIALISED);
        return INVALID_SOCKET;
    }
    if (family != AF_INET) {
        fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    // The protocol argument is not checked here; it is passed on to open_socket.
    if (type != SOCK_DGRAM && type != SOCK_STREAM) {
        fail(WSAEINVAL);
        return INVALID_SOCKET;
    }
    int descriptor = vorn::winsock::bsd::open_socket(type == SOCK_DGRAM, protocol);
    if (descriptor < 0) {
        fail(error_for(errno));
        return INVALID_SOCKET;
    }
    // The socket is registered only after the BSD socket exists, so a failed open leaves no entry
    // behind.
    std::lock_guard guard(s_lock);
    s_sockets.insert(descriptor);
    mark(descriptor, true);
    return static_cast<SOCKET>(descriptor);
}

int closesocket(SOCKET s) {
    if (!started()) {
        return fail(WSANOTINITIALISED);
    }
    {
        std::lock_guard guard(s_lock);
        // A value that was never returned by socket(), or was already closed, erases nothing and
        // fails with WSAENOTSOCK.
        if (s > static_cast<SOCKET>(INT32_MAX) || s_sockets.erase(static_cast<int>(s)) == 0) {
            return fail(WSAENOTSOCK);
        }
        mark(static_cast<int>(s), false);
    }
    // Closed outside the lock, after the bit is cleared and the entry removed.
    vorn::winsock::bsd::close_socket(static_cast<int>(s));
    return 0;
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    // Every datagram's path: both checks without the lock (see is_open_socket).
    if (!started()) {
        return fail(WSANOTINITIALISED);
    }
    if (!is_open_socket(s)) {
        return fail(WSAENOTSOCK);
    }
    // The destination must span a whole sockaddr_in (16 bytes); a null buffer is accepted only for
    // a zero-length datagram.
    if (length < 0 || (buffer == nullptr && length > 0) || to == nullptr ||
        toLength < static_cast<int>(sizeof(sockaddr_in))) {
        return fail(WSAEFAULT);
    }
    sockaddr_in destination{};
    // Copied rather than cast, so an unaligned caller structure is read safely; the length check
    // above guarantees these bytes exist.
    std::memcpy(&destination, to, sizeof destination);
    if (destination.sin_family != AF_INET) {
        return fail(WSAEAFNOSUPPORT);
    }
    constexpr int kOutOfBand = 0x1;
    constexpr int kDontRoute = 0x4;
    // Only MSG_OOB (0x1) and MSG_DONTROUTE (0x4) pass: flags 0x2 fails with WSAEINVAL, and
    // accepted flags reach send_to unchanged.
    if ((flags & ~(kOutOfBand | kDontRoute)) != 0) {
        return fail(WSAEINVAL);
    }
    long sent =
        vorn::winsock::bsd::send_to(static_cast<int>(s), buffer, static_cast<std::size_t>(length),
                                    flags, destination.sin_addr.s_addr, destination.sin_port);
    if (sent < 0) {
        return fail(error_for(errno));
    }
    return static_cast<int>(sent);
}

std::uint32_t htonl(std::uint32_t host) {
    return swap_if_little(host);
}

u_short htons(u_short host) {
    return swap_if_little(host);
}

std::uint32_t ntohl(std::uint32_t network) {
    return swap_if_little(network);
}

u_short ntohs(u_short network) {
    return swap_if_little(network);
}

std::uint32_t inet_addr(const char* text) {
    std::uint32_t address = 0;
    if (text == nullptr || !vorn::winsock::bsd::parse_address(text, address)) {
        return INADDR_NONE;
    }
    return address;
}

hostent* gethostbyaddr(const char* address, int length, int type) {
    if (!started()) {
        fail(WSANOTINITIALISED);
        return nullptr;
    }
    // Only 4-byte IPv4 addresses are accepted; the bytes are copied as given, without reordering.
    if (address == nullptr || length != 4) {
        fail(WSAEFAULT);
        return nullptr;
    }
    if (type != AF_INET) {
        fail(WSAEAFNOSUPPORT);
        return nullptr;
    }
    std::uint32_t wanted = 0;
    std::memcpy(&wanted, address, sizeof wanted);
    HostStorage& host = t_host;
    vorn::winsock::bsd::LookupError error{};
    if (!vorn::winsock::bsd::host_by_address(wanted, host.answer, error)) {
        using vorn::winsock::bsd::LookupError;
        // TryAgain and NoRecovery keep their Winsock counterparts; every other lookup error
        // becomes WSAHOST_NOT_FOUND.
        fail(error == LookupError::TryAgain     ? WSATRY_AGAIN
             : error == LookupError::NoRecovery ? WSANO_RECOVERY
                                                : WSAHOST_NOT_FOUND);
        return nullptr;
    }
    host.aliases.clear();
    for (std::string& alias : host.answer.aliases) {
        host.aliases.push_back(alias.data());
    }
    // Both pointer arrays end with a null entry, as hostent readers stop there.
    host.aliases.push_back(nullptr);
    host.addresses = host.answer.addresses;
    host.addressList.clear();
    for (std::uint32_t& item : host.addresses) {
        host.addressList.push_back(reinterpret_cast<char*>(&item));
    }
    host.addressList.push_back(nullptr);
    host.entry.h_name = host.answer.name.data();
    host.entry.h_aliases = host.aliases.data();
    host.entry.h_addrtype = AF_INET;
    host.entry.h_length = 4;
    host.entry.h_addr_list = host.addressList.data();
    return &host.entry;
}
