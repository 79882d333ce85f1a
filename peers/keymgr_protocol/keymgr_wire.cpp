/*
 * Encodes and decodes the key manager's frames and moves them over a socket. Writer appends fields
 * behind a four-byte length prefix that frame() fills in last, and stays failed once the body
 * would pass kMaxBody. Reader walks a received body and hands back views into it. decode_request
 * reads through one helper per operation, checks each field against the limits and refuses
 * trailing bytes. receive_frame and write_all wrap non-blocking recv and send in poll, so a whole
 * frame must move before a deadline taken on the monotonic clock of now_ms.
 */
#include "keymgr_wire.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace vorn::keymgr {

namespace {

// Room for the u32 length at the front of every frame; Writer reserves it and frame() fills it in.
constexpr std::size_t kPrefix = 4;
// Enough for every request but a file's: a login is built without growing.
constexpr std::size_t kFirstRoom = 512;

// Little-endian: 0x01020304 is written as 04 03 02 01. get_u32 reads from the last byte back to
// undo this.
void put_u32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t get_u32(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | in[i];
    }
    return value;
}

// A deadline of -1 gives poll a timeout of -1, which waits with no limit. A deadline already past
// gives 0, so poll only checks and returns.
int remaining(std::int64_t deadline) {
    if (deadline < 0) {
        return -1;
    }
    std::int64_t left = deadline - now_ms();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits until fd is ready for events or the deadline passes.
bool wait_for(int fd, short events, std::int64_t deadline) {
    for (;;) {
        pollfd watched{fd, events, 0};
        // After EINTR the loop calls remaining again, so a retry never waits past the original
        // deadline.
        int ready = ::poll(&watched, 1, remaining(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

// Reads exactly size bytes before the deadline; returns how many arrived before end of
// file, an error or the deadline.
std::size_t read_full(int fd, std::uint8_t* out, std::size_t size, std::int64_t deadline,
                      bool& failed) {
    std::size_t done = 0;
    failed = false;
    while (done < size) {
        if (!wait_for(fd, POLLIN, deadline)) {
            failed = true;
            break;
        }
        // MSG_DONTWAIT keeps a readiness that turns out empty from blocking past the deadline;
        // EAGAIN just goes back to poll.
        ssize_t got = ::recv(fd, out + done, size - done, MSG_DONTWAIT);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            // End of file leaves failed false, so the caller can tell a clean close from an error
            // by the count alone.
            break;
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            failed = true;
            break;
        }
    }
    return done;
}

} // namespace

Writer::Writer() {
    // The reserve fits most requests. resize then zero-fills the four prefix bytes, which frame()
    // overwrites.
    m_bytes.reserve(kFirstRoom);
    m_bytes.resize(kPrefix);
}

Writer::~Writer() {
    // Only the bytes in use are wiped here; the header states that memory left behind as the frame
    // grew was wiped then.
    wipe(m_bytes.data(), m_bytes.size());
}

bool Writer::append(const void* data, std::size_t size) {
    // The check is on body bytes, prefix excluded. m_ok stays false once set, so ok() reports any
    // earlier failure and every later append also fails.
    if (!m_ok || m_bytes.size() - kPrefix + size > kMaxBody) {
        m_ok = false;
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    return true;
}

bool Writer::u8(std::uint8_t value) {
    return append(&value, 1);
}

bool Writer::i32(std::int32_t value) {
    std::uint8_t bytes[4];
    put_u32(bytes, static_cast<std::uint32_t>(value));
    return append(bytes, sizeof bytes);
}

bool Writer::field(const void* data, std::size_t size) {
    // The length goes out as a u16, so anything over 65535 bytes fails rather than being cut
    // short.
    if (size > 0xFFFF) {
        m_ok = false;
        return false;
    }
    std::uint8_t length[2] = {static_cast<std::uint8_t>(size),
                              static_cast<std::uint8_t>(size >> 8)};
    // If the length fits but the data does not, the two length bytes stay in, but m_ok is false
    // and the frame must not be sent.
    return append(length, sizeof length) && append(data, size);
}

bool Writer::blob(std::string_view bytes) {
    // Refusing over kMaxBody first ensures the size fits the u32 length written next.
    if (bytes.size() > kMaxBody) {
        m_ok = false;
        return false;
    }
    std::uint8_t length[4];
    put_u32(length, static_cast<std::uint32_t>(bytes.size()));
    return append(length, sizeof length) && append(bytes.data(), bytes.size());
}

std::size_t Writer::room() const {
    // A failed writer reports no room, so a caller filling a page as long as room() allows stops
    // at once.
    return m_ok ? kMaxBody - (m_bytes.size() - kPrefix) : 0;
}

const Frame& Writer::frame() {
    // The length is written at each call from the current size, so frame() is taken after the last
    // append. For a login with a 5-byte password the body is 1 + 2 + 5 = 8 bytes, and the prefix
    // reads 08 00 00 00.
    put_u32(m_bytes.data(), static_cast<std::uint32_t>(m_bytes.size() - kPrefix));
    return m_bytes;
}

bool Reader::take(void* out, std::size_t size) {
    if (size > m_left) {
        return false;
    }
    std::memcpy(out, m_data, size);
    m_data += size;
    m_left -= size;
    return true;
}

bool Reader::u8(std::uint8_t& value) {
    return take(&value, 1);
}

bool Reader::i32(std::int32_t& value) {
    std::uint8_t bytes[4];
    if (!take(bytes, sizeof bytes)) {
        return false;
    }
    value = static_cast<std::int32_t>(get_u32(bytes));
    return true;
}

bool Reader::span(std::size_t size, std::string_view& value) {
    if (size > m_left) {
        return false;
    }
    // No copy: the view points into the caller's buffer, which must outlive it.
    value = std::string_view(reinterpret_cast<const char*>(m_data), size);
    m_data += size;
    m_left -= size;
    return true;
}

bool Reader::field(std::string_view& value) {
    std::uint8_t length[2];
    if (!take(length, sizeof length)) {
        return false;
    }
    // A field's length is two little-endian bytes, and span refuses one longer than what is left.
    return span(length[0] | (static_cast<std::size_t>(length[1]) << 8), value);
}

bool Reader::blob(std::string_view& value) {
    std::uint8_t length[4];
    return take(length, sizeof length) && span(get_u32(length), value);
}

bool decode_name_record(std::string_view bytes, NameRecord& record) {
    if (bytes.size() != kNameRecordBytes) {
        return false;
    }
    // Layout: nsid at byte 0, bytes 1 to 3 not read, node length at 4, node from 8. The largest
    // node, 24 bytes, ends exactly at byte 32.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::uint32_t nodeLength = get_u32(raw + 4);
    if (raw[0] > kMaxNsid || nodeLength > kMaxNodeBytes) {
        return false;
    }
    record.nsid = raw[0];
    record.node.assign(bytes.substr(8, nodeLength));
    return true;
}

std::string encode_name_record(const NameRecord& record) {
    std::uint8_t raw[kNameRecordBytes] = {};
    // A node longer than kMaxNodeBytes is cut to 24 bytes. The zeroed array leaves the reserved
    // and unused bytes 0.
    std::size_t length = std::min(record.node.size(), kMaxNodeBytes);
    raw[0] = record.nsid;
    put_u32(raw + 4, static_cast<std::uint32_t>(length));
    std::copy_n(record.node.begin(), length, raw + 8);
    return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

namespace {

bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

bool password_field(Reader& in, std::string_view& password) {
    return in.field(password) && password.size() <= kMaxPassword && !has_nul(password);
}

bool record_field(Reader& in, NameRecord& record) {
    std::string_view bytes;
    return in.field(bytes) && decode_name_record(bytes, record);
}

// Where a listing starts: an empty record asks for the first entry, another the entry after it.
bool start_field(Reader& in, Request& request) {
    std::string_view bytes;
    if (!in.field(bytes)) {
        return false;
    }
    // An empty field leaves after at its default, so only fromStart tells a first page from a
    // later one.
    request.fromStart = bytes.empty();
    return request.fromStart || decode_name_record(bytes, request.after);
}

bool page_field(Reader& in, Request& request) {
    if (!start_field(in, request)) {
        return false;
    }
    if (in.at_end()) {
        return true;
    }
    // The kind may be -1 to 3. -1 is accepted here but refused below unless flags follow it.
    if (!in.i32(request.onlyKind) || request.onlyKind < -1 || request.onlyKind >= kKindCount) {
        return false;
    }
    // Every kind is asked by leaving the kind out, unless flags follow.
    if (in.at_end()) {
        return request.onlyKind >= 0;
    }
    // Only the kPageDamage bit may be set, and nothing may follow the flags.
    return in.u8(request.pageFlags) && (request.pageFlags & ~kPageDamage) == 0 && in.at_end();
}

bool description_field(Reader& in, std::string_view& description) {
    return in.field(description) && description.size() <= kMaxAttributeValue &&
           !has_nul(description);
}

bool attribute_fields(Reader& in, Request& request) {
    // The name must be non-empty, while the value may be empty; neither may hold a NUL.
    return record_field(in, request.record) && in.i32(request.attributeType) &&
           in.field(request.name) && in.field(request.value) && !request.name.empty() &&
           request.name.size() <= kMaxAttributeName && request.value.size() <= kMaxAttributeValue &&
           !has_nul(request.name) && !has_nul(request.value);
}

// The data may be larger than the service takes: that is refused with a message, not
// as a malformed request.
bool addition_fields(Reader& in, Request& request) {
    // The addition is appended before its fields are read. On failure the whole request is
    // refused, so a half-read addition is never used.
    AdditionRequest& addition = request.additions.emplace_back();
    return in.i32(addition.expected) && in.u8(addition.flags) &&
           (addition.flags & ~(kAddNodeGiven | kAddReplace)) == 0 &&
           record_field(in, addition.record) && description_field(in, addition.description) &&
           in.blob(addition.data);
}

bool batch_fields(Reader& in, Request& request) {
    std::uint8_t count = 0;
    // A count of 0 or over 64 is refused before any addition is read; a uint8_t loop counter
    // suffices since count is at most 64.
    if (!in.u8(count) || count == 0 || count > kMaxBatchAdditions) {
        return false;
    }
    for (std::uint8_t i = 0; i < count; ++i) {
        if (!addition_fields(in, request)) {
            return false;
        }
    }
    return true;
}

bool engine_fields(Reader& in, Request& request) {
    if (!in.u8(request.engineStep)) {
        return false;
    }
    if (request.engineStep == kEngineEntries) {
        return start_field(in, request) &&
               (in.at_end() || (in.u8(request.engineFlags) &&
                                (request.engineFlags & ~kEngineVerdictTime) == 0 && in.at_end()));
    }
    if (request.engineStep == kEngineChanges) {
        return in.field(request.generation) && request.generation.size() <= kMaxGeneration &&
               in.at_end();
    }
    if (request.engineStep == kEngineWait) {
        return in.field(request.generation) && request.generation.size() <= kMaxGeneration &&
               in.u8(request.waitSeconds) && request.waitSeconds <= kMaxEngineWaitSeconds &&
               in.at_end();
    }
    // An unknown step fails here. For kEngineKey, bytes after the interface name are refused by
    // the at_end check in decode_request.
    return request.engineStep == kEngineKey && record_field(in, request.record) &&
           in.field(request.interface) && valid_interface_name(request.interface);
}

bool operation_fields(Reader& in, Request& request) {
    switch (request.op) {
    case Op::probe:
    case Op::lock:
        return true;
    case Op::login:
        return password_field(in, request.password);
    case Op::passwordSet:
        return password_field(in, request.password) && password_field(in, request.oldPassword);
    case Op::certEdit:
        return attribute_fields(in, request);
    case Op::certPage:
        return page_field(in, request);
    case Op::keyCreate:
        return in.field(request.pool) && request.pool.size() <= kMaxPool &&
               description_field(in, request.description);
    case Op::entryAdd:
        return addition_fields(in, request);
    case Op::entryAddBatch:
        return batch_fields(in, request);
    case Op::entryExport:
    case Op::entryRemove:
    case Op::entryGet:
    case Op::entryChain:
        return record_field(in, request.record);
    case Op::sharedSecret:
        return record_field(in, request.record) && record_field(in, request.peer);
    case Op::engine:
        return engine_fields(in, request);
    }
    // A byte with no case here, such as the retired 5, reaches this line and is refused.
    return false;
}

} // namespace

bool valid_interface_name(std::string_view text) {
    // A name of only dots, '.' or '..', is refused even though each of its characters is allowed.
    if (text.empty() || text.size() > kMaxInterfaceName || text == "." || text == "..") {
        return false;
    }
    for (char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '-' && c != '_' && c != '.') {
            return false;
        }
    }
    return true;
}

bool decode_request(const std::uint8_t* body, std::size_t size, Request& request) {
    // Resetting first means no field from an earlier decode survives into this request.
    request = Request{};
    Reader in(body, size);
    std::uint8_t op = 0;
    if (!in.u8(op)) {
        return false;
    }
    request.op = static_cast<Op>(op);
    // Every operation must use up the body exactly; trailing bytes make the request malformed.
    return operation_fields(in, request) && in.at_end();
}

std::int64_t now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The monotonic clock keeps deadlines from moving with the wall clock. For example, tv_sec 12
    // and tv_nsec 345678901 give 12345 ms.
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t deadline_in(int seconds) {
    return now_ms() + static_cast<std::int64_t>(seconds) * 1000;
}

bool write_all(int fd, const void* data, std::size_t size, std::int64_t deadline) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    bool socket = true;
    while (size > 0) {
        // send with MSG_NOSIGNAL turns a closed peer into an EPIPE error rather than a signal.
        // MSG_DONTWAIT returns EAGAIN rather than blocking, so the wait below can be bounded by
        // the deadline.
        ssize_t written = socket ? ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                                 : ::write(fd, bytes, size);
        if (written < 0) {
            // On a file descriptor that is not a socket, send fails with ENOTSOCK; from then on
            // the same bytes go through write.
            if (errno == ENOTSOCK && socket) {
                socket = false;
                continue;
            }
            if (errno == EINTR) {
                continue;
            }
            // A full socket waits for room until the deadline (none when it is -1); a timeout or
            // any other error ends the write with false.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLOUT, deadline)) {
                continue;
            }
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

Received receive_frame(int fd, Frame& body, std::int64_t deadline) {
    body.clear();
    std::uint8_t prefix[kPrefix];
    bool failed = false;
    std::size_t got = read_full(fd, prefix, sizeof prefix, deadline, failed);
    // A failure is reported even when nothing arrived, so only a clean end of file with zero bytes
    // counts as closed.
    if (failed) {
        return Received::failed;
    }
    if (got == 0) {
        return Received::closed;
    }
    if (got < sizeof prefix) {
        return Received::truncated;
    }
    std::uint32_t length = get_u32(prefix);
    // A length of 0 or over kMaxBody is refused before any body is read, so the buffer never grows
    // past kMaxBody.
    if (length == 0 || length > kMaxBody) {
        return Received::too_long;
    }
    body.resize(length);
    got = read_full(fd, body.data(), length, deadline, failed);
    if (got < length) {
        // The body is cut to the bytes that arrived. The failed flag tells a read error or passed
        // deadline from a peer that closed mid-frame.
        body.resize(got);
        return failed ? Received::failed : Received::truncated;
    }
    return Received::frame;
}

void wipe(void* data, std::size_t size) {
    // explicit_bzero is not optimised away even when the memory is freed right after, so secrets
    // do not stay behind.
    explicit_bzero(data, size);
}

} // namespace vorn::keymgr
