// keymgr_cli's operations on whole entries: locking, creating a key, adding, exporting and
// removing a key or certificate. Each is one exchange, as the others are.
#include <string>
#include <string_view>

#include "keymgr_exchange.h"
#include "keymgr_wire.h"
#include "tolvak32.h"

namespace wire = vorn::keymgr;

namespace {

bool known_kind(std::int32_t kind) {
    return kind >= KMI_KIND_KEY && kind <= KMI_KIND_ATTRIBUTES;
}

bool read_name(wire::Reader& reply, vorn_name_t& name) {
    std::string_view record;
    wire::NameRecord decoded;
    if (!reply.field(record) || !wire::decode_name_record(record, decoded)) {
        return false;
    }
    name = wire::from_record(decoded);
    return true;
}

bool write_name(wire::Writer& request, const vorn_name_t& name) {
    return request.field(wire::encode_name_record(wire::to_record(name)));
}

// The reply after entryAdd's status: name record, kind, message.
kmi_err read_added(kmi_err status, wire::Reader& reply, kmi_added& added) {
    if (status == KMI_ERR_UNREACHABLE || (reply.at_end() && status != KMI_OK)) {
        return status; // refused before the addition was looked at (locked, malformed)
    }
    vorn_name_t name{};
    std::int32_t kind = 0;
    std::string_view message;
    if (!read_name(reply, name) || !reply.i32(kind) || !known_kind(kind) || !reply.field(message) ||
        !reply.at_end()) {
        return KMI_ERR_PROTOCOL;
    }
    added.name = name;
    added.kind = static_cast<kmi_kind>(kind);
    added.message.assign(message);
    return status;
}

} // namespace

kmi_err keymgr_cli::lock() {
    return wire::call(m_socketPath, wire::Op::lock, [](wire::Writer&) {});
}

kmi_err keymgr_cli::keyCreate(const void* pool, std::size_t poolSize, const char* description,
                              vorn_name_t& name) {
    std::string_view text = description == nullptr ? std::string_view() : description;
    if ((pool == nullptr && poolSize != 0) || poolSize > wire::kMaxPool ||
        text.size() > wire::kMaxAttributeValue) {
        return KMI_ERR_INVALID;
    }
    vorn_name_t created{};
    const kmi_err result = wire::call(
        m_socketPath, wire::Op::keyCreate,
        [&](wire::Writer& request) {
            request.field(pool, poolSize);
            request.field(text);
        },
        [&](wire::Reader& reply) { return read_name(reply, created); });
    if (result == KMI_OK) {
        name = created;
    }
    return result;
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
    return wire::call_reading_any_status(
        m_socketPath, wire::Op::entryAdd,
        [&](wire::Writer& request) {
            request.i32(addition.expected);
            request.u8(flags);
            write_name(request, name);
            request.field(addition.description);
            request.blob(addition.data);
        },
        [&](kmi_err status, wire::Reader& reply) { return read_added(status, reply, added); });
}

kmi_err keymgr_cli::entryExport(const vorn_name_t& name, std::string& pem) {
    pem.clear();
    return wire::call(
        m_socketPath, wire::Op::entryExport,
        [&](wire::Writer& request) { write_name(request, name); },
        [&](wire::Reader& reply) {
            std::string_view text;
            if (!reply.blob(text) || !reply.at_end()) {
                return false;
            }
            pem.assign(text);
            return true;
        });
}

kmi_err keymgr_cli::entryRemove(const vorn_name_t& name) {
    return wire::call(m_socketPath, wire::Op::entryRemove,
                      [&](wire::Writer& request) { write_name(request, name); });
}
