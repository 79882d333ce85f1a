// keymgr_cli's operations on whole entries: locking, creating a key, adding, exporting and
// removing a key or certificate. Each is one exchange, as the others are.
#include <cstring>
#include <string>
#include <string_view>

#include "keymgr_exchange.h"
#include "keymgr_wire.h"
#include "tolvak32.h"

namespace wire = vorn::keymgr;

namespace {

void start(wire::Writer& request, wire::Op op) {
    request.u8(static_cast<std::uint8_t>(op));
}

bool known_kind(std::int32_t kind) {
    return kind >= KMI_KIND_KEY && kind <= KMI_KIND_ATTRIBUTES;
}

// The reply after entryAdd's status: name record, kind, message.
kmi_err read_added(const std::vector<std::uint8_t>& body, std::size_t statusEnd, kmi_err status,
                   kmi_added& added) {
    wire::Reader reader(body.data() + statusEnd, body.size() - statusEnd);
    if (reader.at_end() && status != KMI_OK) {
        return status; // refused before the addition was looked at (locked, malformed)
    }
    std::string_view record;
    std::int32_t kind = 0;
    std::string_view message;
    wire::NameRecord decoded;
    if (!reader.field(record) || !wire::decode_name_record(record, decoded) || !reader.i32(kind) ||
        !known_kind(kind) || !reader.field(message) || !reader.at_end()) {
        return KMI_ERR_PROTOCOL;
    }
    added.name = wire::from_record(decoded);
    added.kind = static_cast<kmi_kind>(kind);
    added.message.assign(message);
    return status;
}

} // namespace

kmi_err keymgr_cli::lock() {
    wire::Writer request;
    start(request, wire::Op::lock);
    return wire::simple_exchange(m_socketPath, request);
}

kmi_err keymgr_cli::keyCreate(const void* pool, std::size_t poolSize, const char* description,
                              vorn_name_t& name) {
    std::string_view text = description == nullptr ? std::string_view() : description;
    if ((pool == nullptr && poolSize != 0) || poolSize > wire::kMaxPool ||
        text.size() > wire::kMaxAttributeValue) {
        return KMI_ERR_INVALID;
    }
    wire::Writer request;
    start(request, wire::Op::keyCreate);
    request.field(pool, poolSize);
    request.field(text);
    std::vector<std::uint8_t> body;
    std::size_t statusEnd = 0;
    kmi_err result = wire::exchange(m_socketPath, request, body, statusEnd);
    if (result != KMI_OK) {
        return result;
    }
    wire::Reader reader(body.data() + statusEnd, body.size() - statusEnd);
    std::string_view record;
    wire::NameRecord decoded;
    if (!reader.field(record) || !wire::decode_name_record(record, decoded) || !reader.at_end()) {
        return KMI_ERR_PROTOCOL;
    }
    name = wire::from_record(decoded);
    return KMI_OK;
}

kmi_err keymgr_cli::entryAdd(const kmi_addition& addition, kmi_added& added) {
    added = kmi_added{};
    if (addition.data.size() > wire::kMaxEntryData) {
        added.message = "the file is larger than " + std::to_string(wire::kMaxEntryData / 1024) +
                        " KiB, more than any key or certificate this key manager takes";
        return KMI_ERR_INVALID;
    }
    if (addition.description.size() > wire::kMaxAttributeValue) {
        added.message =
            "the description is longer than " + std::to_string(wire::kMaxAttributeValue) + " bytes";
        return KMI_ERR_INVALID;
    }
    vorn_name_t name{};
    name.nsid = addition.nsid;
    name.node = addition.node;
    std::uint8_t flags =
        (addition.nodeGiven ? wire::kAddNodeGiven : 0) | (addition.replace ? wire::kAddReplace : 0);
    wire::Writer request;
    start(request, wire::Op::entryAdd);
    request.i32(addition.expected);
    request.u8(flags);
    request.field(wire::encode_name_record(wire::to_record(name)));
    request.field(addition.description);
    request.blob(addition.data);
    std::vector<std::uint8_t> body;
    std::size_t statusEnd = 0;
    kmi_err result = wire::exchange(m_socketPath, request, body, statusEnd);
    if (result == KMI_ERR_UNREACHABLE || statusEnd == 0) {
        return result;
    }
    return read_added(body, statusEnd, result, added);
}

kmi_err keymgr_cli::entryExport(const vorn_name_t& name, std::string& pem) {
    pem.clear();
    wire::Writer request;
    start(request, wire::Op::entryExport);
    request.field(wire::encode_name_record(wire::to_record(name)));
    std::vector<std::uint8_t> body;
    std::size_t statusEnd = 0;
    kmi_err result = wire::exchange(m_socketPath, request, body, statusEnd);
    if (result != KMI_OK) {
        return result;
    }
    wire::Reader reader(body.data() + statusEnd, body.size() - statusEnd);
    std::string_view text;
    if (!reader.blob(text) || !reader.at_end()) {
        return KMI_ERR_PROTOCOL;
    }
    pem.assign(text);
    return KMI_OK;
}

kmi_err keymgr_cli::entryRemove(const vorn_name_t& name) {
    wire::Writer request;
    start(request, wire::Op::entryRemove);
    request.field(wire::encode_name_record(wire::to_record(name)));
    return wire::simple_exchange(m_socketPath, request);
}
