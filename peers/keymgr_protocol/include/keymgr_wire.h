// The key manager's wire protocol, shared by the client library and the service.
//
// One connection carries one request and its reply. Both are frames:
//   u32 length N (little-endian, 1..kMaxBody), then N bytes of body.
// A request body is a u8 operation code followed by the operation's fields; a field is
//   u16 length L (little-endian), then L bytes;
// a blob (a file's bytes, a PEM text) is the same with a u32 length.
// A reply body is an i32 kmi_err, and for probe two more i32: kmi_state, kmk_state; for
// certPage asked with kPageDamage what the key manager knows of damage to its store as a
// whole (field; empty when nothing), then for every certPage the name record to ask after
// next (field; empty when the listing is done) and the attributes of whole entries in name order
// after the asked name, as many as fit: name record (field), the entry's kind (i32), name and value
// (fields). keyCreate answers KMI_OK with the new name record (field); entryAdd answers any status
// with the name record (field), the kind found (i32) and a message (field); entryAddBatch answers
// KMI_OK, then entryAdd's reply for each addition in turn; entryExport answers KMI_OK with the PEM
// text (blob).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "secure/locked_memory.h"

namespace vorn::keymgr {

// The key manager's limits, for client, service and state file alike.
// A file given to entryAdd: up to 64 KiB.
constexpr std::size_t kMaxEntryData = 64 * 1024;
// Room for the largest file (or its PEM form, a third larger) and the other fields.
constexpr std::uint32_t kMaxBody = 96 * 1024;
constexpr std::size_t kMaxPool = 4096;
constexpr std::size_t kMaxPassword = 1024;
constexpr std::size_t kMaxAttributeName = 255;
constexpr std::size_t kMaxAttributeValue = 2048;
// nsid (1), reserved (3), node length (u32), node bytes (24).
constexpr std::size_t kNameRecordBytes = 32;
constexpr std::size_t kMaxNodeBytes = 24;
constexpr unsigned kMaxNsid = 11;
// The kinds of entry (kmi_kind): key, certificate, public value, attributes alone.
constexpr std::int32_t kKindCount = 4;
// One deadline for a whole request (and one for its reply), however slowly it arrives.
constexpr int kTimeoutSeconds = 10;
// How long a client waits for its whole exchange: a service busy with many logins at
// once verifies them in turn, a fraction of a second each.
constexpr int kClientSeconds = 30;

enum class Op : std::uint8_t {
    probe = 1,       // no fields
    login = 2,       // password
    passwordSet = 3, // new password, old password ("" to set the first one)
    certEdit = 4,    // name record (32 bytes), attribute type (i32), name, value
    // 5 listed by position; retired, since a position moves when entries go.
    lock = 6,      // no fields
    keyCreate = 7, // pool, description
    // expected kind (i32), flags (u8: kAddNodeGiven, kAddReplace), name record,
    // description, data (blob)
    entryAdd = 8,
    entryExport = 9,  // name record
    entryRemove = 10, // name record
    // name record of the last entry seen, or an empty field for the first page; then,
    // optionally, the one kind to list (plain i32; -1 for every kind only when flags
    // follow), then optionally flags (u8: kPageDamage)
    certPage = 11,
    // For the packet service, by step (u8): kEngineKey, then the name record of one of this
    // host's keys (nsid 0: the first key in name order) and the engine's interface name;
    // the service itself writes that key to the engine's control socket and answers the
    // name of the key it gave. kEngineEntries, then the name record of the last entry seen
    // (an empty field for the first page) and optionally flags (u8: kEngineVerdictTime):
    // with that flag, first the earliest time at which a certificate's verdict served on
    // the page ends (a field, decimal seconds since the epoch; empty: none), then for
    // every page the name to ask after next (empty: done), then the keys and peers the
    // engine needs in name order, as many as fit. kEngineWait, then the generation last
    // seen (a field, empty for none) and the seconds to wait (u8, up to
    // kMaxEngineWaitSeconds): answers the generation of what the engine steps serve (a
    // field) once it differs from the one given, or when the time is up; at once when it
    // differs already. kEngineChanges, then the generation last listed at (a field):
    // refused while locked; else the generation of now (a field), the earliest end of a
    // verdict served (as kEngineEntries gives it), then u8 1 when what changed since cannot
    // be told (list everything anew), or u8 0 and for each entry changed since: its name
    // record, u8 1 and the entry as kEngineEntries gives it after its name (kind, address,
    // public value, note, description) while one is served by that name, else u8 0. None
    // counts as use for the idle lock; a wait is answered while locked too.
    engine = 12,
    // name record; answers the entry as a listing page gives it: its kind (i32), then its
    // attributes as a page's (name record, kind, name, value), TRUST served as a page
    // serves it. KMI_ERR_NOT_FOUND when there is no such entry.
    entryGet = 13,
    // name record of a stored certificate; answers the links of its chain from the
    // certificate up, each the link's name record, SUBJECT and ISSUER (fields): at each
    // link the first stored certificate in name order, other than the link, whose SUBJECT
    // is the link's ISSUER, until a self-signed link, a missing issuer or kMaxChainLinks.
    // KMI_ERR_NOT_FOUND when no certificate is stored by that name.
    entryChain = 14,
    // u8 count (1..kMaxBatchAdditions), then each addition as entryAdd's fields. The
    // additions are written in one transaction, each kept or refused on its own, so that
    // an import pays for one sync per batch rather than per file.
    entryAddBatch = 15,
    // name record of one of this host's keys, name record of a peer's public value;
    // answers the 32-byte X25519 shared secret (field). Only for tests: a service
    // answers it only when started with the test seam enabled.
    sharedSecret = 100,
};

// certPage: the reply says what is known of damage to the store as a whole (confirmed
// changes found missing, a part of the store no listing can read).
constexpr std::uint8_t kPageDamage = 1;

constexpr std::uint8_t kEngineKey = 1;
constexpr std::uint8_t kEngineEntries = 2;
constexpr std::uint8_t kEngineWait = 3;
constexpr std::uint8_t kEngineChanges = 4;
// kEngineEntries: the reply says when a verdict served on the page ends.
constexpr std::uint8_t kEngineVerdictTime = 1;
// A wait is answered within the client's exchange, however slow the reply's way back.
constexpr std::uint8_t kMaxEngineWaitSeconds = 15;
// A generation as the service gives it: a run id and a count.
constexpr std::size_t kMaxGeneration = 64;
// An interface name: up to 15 bytes of letters, digits, '-', '_' and '.'.
constexpr std::size_t kMaxInterfaceName = 15;

// The links entryChain answers at most, the certificate itself included.
constexpr std::size_t kMaxChainLinks = 16;

constexpr std::uint8_t kAddNodeGiven = 1;
constexpr std::uint8_t kAddReplace = 2;

// The additions one entryAddBatch carries at most (the frame's size bounds them too).
constexpr std::size_t kMaxBatchAdditions = 64;

// A request or reply as sent: in locked memory that core files leave out, since a request
// may carry a password. Memory it leaves as it grows is wiped as it goes.
using Frame = std::vector<std::uint8_t, secure::LockedAllocator<std::uint8_t>>;

// Builds a frame in place; the frame is wiped when the writer goes.
class Writer {
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // False once anything did not fit; the frame must then not be sent.
    bool u8(std::uint8_t value);
    bool i32(std::int32_t value);
    bool field(const void* data, std::size_t size);
    bool field(std::string_view text) { return field(text.data(), text.size()); }
    bool blob(std::string_view bytes);
    bool ok() const { return m_ok; }
    // Bytes of body still free.
    std::size_t room() const;
    // The whole frame, length prefix included.
    const Frame& frame();

private:
    bool append(const void* data, std::size_t size);

    Frame m_bytes;
    bool m_ok = true;
};

// Reads a body; every read is checked against what is left.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_left(size) {}

    bool u8(std::uint8_t& value);
    bool i32(std::int32_t& value);
    bool field(std::string_view& value);
    bool blob(std::string_view& value);
    bool at_end() const { return m_left == 0; }

private:
    bool take(void* out, std::size_t size);
    bool span(std::size_t size, std::string_view& value);

    const std::uint8_t* m_data;
    std::size_t m_left;
};

// A certificate's name as the wire carries it.
struct NameRecord {
    std::uint8_t nsid = 0;
    std::string node; // the meaningful bytes of the node identifier
};

// The 32 bytes of a name record; false for a length, name space or node length beyond
// the limits.
bool decode_name_record(std::string_view bytes, NameRecord& record);
std::string encode_name_record(const NameRecord& record);

// One key, certificate or public value to add, as entryAdd and entryAddBatch carry it.
struct AdditionRequest {
    std::int32_t expected = 0; // the kind the user means: KMI_KIND_KEY or any other
    std::uint8_t flags = 0;    // kAddNodeGiven, kAddReplace
    NameRecord record;
    std::string_view description;
    std::string_view data;
};

// A request body taken apart and checked against the limits; the texts point into the
// body, so it must outlive the request.
struct Request {
    Op op = Op::probe;
    std::string_view password;    // login, passwordSet (the new one)
    std::string_view oldPassword; // passwordSet
    NameRecord record;            // certEdit, entryExport, entryRemove, entryGet, entryChain,
                                  // sharedSecret
    std::int32_t attributeType = 0;
    std::string_view name;
    std::string_view value;
    bool fromStart = true;                  // certPage, engine: no name given
    NameRecord after;                       // certPage, engine
    std::int32_t onlyKind = -1;             // certPage: the kind to list, -1 for every kind
    std::uint8_t pageFlags = 0;             // certPage: kPageDamage
    std::string_view pool;                  // keyCreate
    std::string_view description;           // keyCreate
    std::vector<AdditionRequest> additions; // entryAdd (one), entryAddBatch
    NameRecord peer;                        // sharedSecret
    std::uint8_t engineStep = 0;  // engine: kEngineKey, kEngineEntries, kEngineWait, kEngineChanges
    std::string_view interface;   // engine, kEngineKey
    std::uint8_t engineFlags = 0; // engine, kEngineEntries: kEngineVerdictTime
    std::string_view generation;  // engine, kEngineWait, kEngineChanges
    std::uint8_t waitSeconds = 0; // engine, kEngineWait
};

// Whether text is an interface name the engine and the kernel take.
bool valid_interface_name(std::string_view text);

// Fills request anew from the body; false for anything malformed: an unknown operation, a
// short or long field, trailing bytes, a limit exceeded, a NUL in a text.
bool decode_request(const std::uint8_t* body, std::size_t size, Request& request);

enum class Received {
    frame,     // a whole body
    closed,    // the peer closed before sending anything
    truncated, // the peer closed or stopped mid-frame
    too_long,  // the length is 0 or beyond kMaxBody
    failed,    // a read error, or the deadline passed
};

// A point on the monotonic clock, in milliseconds.
std::int64_t now_ms();
std::int64_t deadline_in(int seconds);

// Whole writes to a socket (no SIGPIPE) or a file; with a deadline for a socket that
// stops taking data. False on an error or when the deadline passed.
bool write_all(int fd, const void* data, std::size_t size, std::int64_t deadline = -1);
// The body goes into memory for secrets (it may carry passwords and keys), sized by the
// frame's length. The whole frame must arrive before the deadline.
Received receive_frame(int fd, Frame& body, std::int64_t deadline);

void wipe(void* data, std::size_t size);

// VORN_KEYMGR_SOCKET, else $XDG_RUNTIME_DIR/vorn/keymgr.sock, else under the user's own
// data directory (socket_path.cpp).
std::string default_socket_path();

} // namespace vorn::keymgr
