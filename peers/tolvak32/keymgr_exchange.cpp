/*
 * Carries one client request to keymgrd over a Unix stream socket and reads back a framed reply.
 * Before anything is written, the connecting peer's user is checked. exchange sends the request,
 * reads the status, and marks where the fields after it begin; simple_exchange additionally
 * requires that nothing follows the status. read_listed_attributes folds flat rows of name, kind,
 * attribute name and value into one kmi_certificate per entry. The helpers at the end convert
 * between vorn_name_t and the wire's NameRecord.
 */
#include "keymgr_exchange.h"

#include <algorithm>
#include <cstring>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorn::keymgr {

namespace {

void add_attribute(std::vector<kmi_certificate>& certificates, const NameRecord& record,
                   kmi_kind kind, std::string_view name, std::string_view value) {
    // Two names are the same when their nsid, node length and node bytes all match.
    auto same = [&](const kmi_certificate& c) {
        return c.name.nsid == record.nsid && c.name.node.length == record.node.size() &&
               std::memcmp(c.name.node.bytes, record.node.data(), record.node.size()) == 0;
    };
    // A page holds whole entries in name order: an entry's attributes come together.
    auto certificate = certificates.empty() || !same(certificates.back()) ? certificates.end()
                                                                          : certificates.end() - 1;
    if (certificate == certificates.end()) {
        kmi_certificate added{};
        added.name = from_record(record);
        added.kind = kind;
        certificates.push_back(std::move(added));
        certificate = certificates.end() - 1;
    }
    // An attribute name repeated within an entry overwrites the earlier value, so the last row
    // wins.
    for (auto& [storedName, storedValue] : certificate->attributes) {
        if (storedName == name) {
            storedValue = value;
            return;
        }
    }
    certificate->attributes.emplace_back(name, value);
}

} // namespace

bool read_listed_attributes(Reader& reader, std::vector<kmi_certificate>& entries) {
    while (!reader.at_end()) {
        std::string_view record;
        std::int32_t kind = 0;
        std::string_view name;
        std::string_view value;
        NameRecord decoded;
        if (!reader.field(record) || !decode_name_record(record, decoded) || !reader.i32(kind) ||
            kind < KMI_KIND_KEY || kind > KMI_KIND_ATTRIBUTES || !reader.field(name) ||
            !reader.field(value)) {
            return false;
        }
        // The kind given in an entry's first row is the one kept; later rows only add attributes.
        add_attribute(entries, decoded, static_cast<kmi_kind>(kind), name, value);
    }
    return true;
}

namespace {

// Passwords go only to a service run by this user or by root, never to a socket that
// someone else planted on the path.
bool trusted_peer(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // SO_PEERCRED reports the credentials of the process at the other end of the connection. The
    // peer must run as this process's real user or as root.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           (peer.uid == ::getuid() || peer.uid == 0);
}

int connect_to(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::size_t length = std::strlen(path);
    // The path must be non-empty and fit in sun_path together with its terminating NUL.
    if (length == 0 || length >= sizeof address.sun_path) {
        return -1;
    }
    // The copy includes the terminator, because length + 1 bytes are copied.
    std::memcpy(address.sun_path, path, length + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A service with a full backlog must not hold the caller forever either.
    timeval timeout{};
    timeout.tv_sec = kClientSeconds;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !trusted_peer(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Sends the request and reads the reply's status; the rest of the reply stays in body.
kmi_err exchange(const char* path, Writer& request, Frame& body, std::size_t& statusEnd) {
    // A request the writer could not build fails as a protocol error without connecting.
    if (!request.ok()) {
        return KMI_ERR_PROTOCOL;
    }
    int fd = connect_to(path);
    if (fd < 0) {
        return KMI_ERR_UNREACHABLE;
    }
    const Frame& frame = request.frame();
    // A single deadline covers both the send and the receive, so the whole exchange is bounded by
    // kClientSeconds.
    std::int64_t deadline = deadline_in(kClientSeconds);
    // A busy service answers before reading the request and closes, so the send may fail
    // while its answer is waiting to be read.
    write_all(fd, frame.data(), frame.size(), deadline);
    Received received = receive_frame(fd, body, deadline);
    ::close(fd);
    if (received != Received::frame) {
        // A failed or closed connection counts as unreachable. Any other receive outcome counts as
        // a malformed reply.
        return received == Received::failed || received == Received::closed ? KMI_ERR_UNREACHABLE
                                                                            : KMI_ERR_PROTOCOL;
    }
    Reader reader(body.data(), body.size());
    std::int32_t status = 0;
    if (!reader.i32(status)) {
        return KMI_ERR_PROTOCOL;
    }
    // statusEnd is set only here, once a status has been read. call_reading_any_status treats 0 as
    // meaning no status, and then skips its read.
    statusEnd = 4;
    return static_cast<kmi_err>(status);
}

kmi_err simple_exchange(const char* path, Writer& request) {
    Frame body;
    std::size_t statusEnd = 0;
    kmi_err result = exchange(path, request, body, statusEnd);
    // Extra bytes are an error only after KMI_OK; any other status is returned even if something
    // follows it.
    if (result == KMI_OK && body.size() != statusEnd) {
        return KMI_ERR_PROTOCOL;
    }
    return result;
}

NameRecord to_record(const vorn_name_t& name) {
    NameRecord record;
    record.nsid = name.nsid;
    // The node length is clamped to kMaxNodeBytes, so a larger stored length never reads past
    // bytes.
    std::size_t length = std::min<std::size_t>(name.node.length, kMaxNodeBytes);
    record.node.assign(reinterpret_cast<const char*>(name.node.bytes), length);
    return record;
}

vorn_name_t from_record(const NameRecord& record) {
    vorn_name_t name{};
    name.nsid = record.nsid;
    name.node.length = static_cast<std::uint32_t>(record.node.size());
    std::memcpy(name.node.bytes, record.node.data(), record.node.size());
    return name;
}

bool write_name(Writer& request, const vorn_name_t& name) {
    return request.field(encode_name_record(to_record(name)));
}

bool read_name(Reader& reply, vorn_name_t& name) {
    std::string_view record;
    NameRecord decoded;
    if (!reply.field(record) || !decode_name_record(record, decoded)) {
        return false;
    }
    name = from_record(decoded);
    return true;
}

} // namespace vorn::keymgr
