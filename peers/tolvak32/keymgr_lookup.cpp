// keymgr_cli's look-ups of one entry by name: the entry itself, and a certificate's chain
// of stored issuers. Each is one exchange, whatever the size of the store.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "keymgr_exchange.h"
#include "keymgr_wire.h"
#include "tolvak32.h"

namespace wire = vorn::keymgr;

namespace {

// entryGet's reply: the entry's kind, then its attributes as a listing page carries them,
// each under the name asked for and that kind.
bool read_entry(wire::Reader& reply, kmi_certificate& entry) {
    std::int32_t kind = 0;
    if (!reply.i32(kind) || kind < KMI_KIND_KEY || kind > KMI_KIND_ATTRIBUTES) {
        return false;
    }
    entry.kind = static_cast<kmi_kind>(kind);
    std::vector<kmi_certificate> listed;
    if (!wire::read_listed_attributes(reply, listed) || listed.size() > 1) {
        return false;
    }
    if (listed.empty()) {
        return true;
    }
    const vorn_name_t& name = listed.front().name;
    if (listed.front().kind != entry.kind || name.nsid != entry.name.nsid ||
        name.node.length != entry.name.node.length ||
        std::memcmp(name.node.bytes, entry.name.node.bytes, name.node.length) != 0) {
        return false;
    }
    entry.attributes = std::move(listed.front().attributes);
    return true;
}

bool read_link(wire::Reader& reply, kmi_chain_link& link) {
    std::string_view subject;
    std::string_view issuer;
    if (!wire::read_name(reply, link.name) || !reply.field(subject) || !reply.field(issuer)) {
        return false;
    }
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
        [&](wire::Writer& request) { wire::write_name(request, name); },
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
        [&](wire::Writer& request) { wire::write_name(request, name); },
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
