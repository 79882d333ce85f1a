// keymgr_cli's look-ups of one entry by name: the entry itself, and a certificate's chain
// of stored issuers. Each is one exchange, whatever the size of the store.
#include <string>
#include <string_view>

#include "keymgr_exchange.h"
#include "keymgr_wire.h"
#include "tolvak32.h"

namespace wire = vorn::keymgr;

namespace {

bool same_name(const wire::NameRecord& record, const vorn_name_t& name) {
    return wire::encode_name_record(record) == wire::encode_name_record(wire::to_record(name));
}

// One attribute of the entry as a listing page carries it: name record, kind, name, value.
bool read_attribute(wire::Reader& reply, kmi_certificate& entry) {
    std::string_view record;
    wire::NameRecord decoded;
    std::int32_t kind = 0;
    std::string_view name;
    std::string_view value;
    if (!reply.field(record) || !wire::decode_name_record(record, decoded) ||
        !same_name(decoded, entry.name) || !reply.i32(kind) || kind != entry.kind ||
        !reply.field(name) || !reply.field(value)) {
        return false;
    }
    for (auto& [storedName, storedValue] : entry.attributes) {
        if (storedName == name) {
            storedValue = value;
            return true;
        }
    }
    entry.attributes.emplace_back(name, value);
    return true;
}

bool read_entry(wire::Reader& reply, kmi_certificate& entry) {
    std::int32_t kind = 0;
    if (!reply.i32(kind) || kind < KMI_KIND_KEY || kind > KMI_KIND_ATTRIBUTES) {
        return false;
    }
    entry.kind = static_cast<kmi_kind>(kind);
    while (!reply.at_end()) {
        if (!read_attribute(reply, entry)) {
            return false;
        }
    }
    return true;
}

bool read_link(wire::Reader& reply, kmi_chain_link& link) {
    std::string_view record;
    wire::NameRecord decoded;
    std::string_view subject;
    std::string_view issuer;
    if (!reply.field(record) || !wire::decode_name_record(record, decoded) ||
        !reply.field(subject) || !reply.field(issuer)) {
        return false;
    }
    link.name = wire::from_record(decoded);
    link.subject.assign(subject);
    link.issuer.assign(issuer);
    return true;
}

} // namespace

kmi_err keymgr_cli::entryGet(const vorn_name_t& name, kmi_certificate& entry) {
    kmi_certificate found{};
    found.name = wire::from_record(wire::to_record(name));
    const kmi_err result = wire::call(
        m_socketPath, wire::Op::entryGet,
        [&](wire::Writer& request) {
            request.field(wire::encode_name_record(wire::to_record(name)));
        },
        [&](wire::Reader& reply) { return read_entry(reply, found); });
    if (result == KMI_OK) {
        entry = std::move(found);
    }
    return result;
}

kmi_err keymgr_cli::entryChain(const vorn_name_t& name, std::vector<kmi_chain_link>& links) {
    links.clear();
    std::vector<kmi_chain_link> read;
    const kmi_err result = wire::call(
        m_socketPath, wire::Op::entryChain,
        [&](wire::Writer& request) {
            request.field(wire::encode_name_record(wire::to_record(name)));
        },
        [&](wire::Reader& reply) {
            while (!reply.at_end()) {
                if (read.size() == wire::kMaxChainLinks || !read_link(reply, read.emplace_back())) {
                    return false;
                }
            }
            return !read.empty();
        });
    if (result == KMI_OK) {
        links = std::move(read);
    }
    return result;
}
