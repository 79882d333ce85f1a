// The entry's vocabulary of the published header, over the key manager's own.
#include <algorithm>
#include <cstring>

#include "entry_name.h"
#include "peer_address.h"
#include "tolvak32.h"

namespace {

vorn_nodeid_t node_from(const std::string& bytes) {
    vorn_nodeid_t node{};
    // Longer input is cut to the array's size, so length never exceeds it and memcpy stays inside
    // node.bytes.
    node.length = static_cast<std::uint32_t>(std::min(bytes.size(), sizeof node.bytes));
    std::memcpy(node.bytes, bytes.data(), node.length);
    return node;
}

} // namespace

std::string entry_name_text(const vorn_name_t& name) {
    return vorn::keymgr::entry_name_text(name.nsid, node_bytes(name));
}

std::string entry_name_key(const vorn_name_t& name) {
    return vorn::keymgr::entry_name_key(name.nsid, node_bytes(name));
}

std::string entry_name_problem(const std::string& text, vorn_name_t& name) {
    std::uint8_t nsid = 0;
    std::string node;
    std::string why = vorn::keymgr::entry_name_problem(text, nsid, node);
    // name is written only on success; on failure it keeps the caller's value and the key
    // manager's reason is returned.
    if (why.empty()) {
        // Resetting first leaves the reserved bytes zero.
        name = vorn_name_t{};
        name.nsid = nsid;
        name.node = node_from(node);
    }
    return why;
}

std::string node_text_problem(const std::string& text, std::uint8_t nsid, vorn_nodeid_t& node) {
    std::string bytes;
    std::string why = vorn::keymgr::node_text_problem(text, nsid, bytes);
    if (why.empty()) {
        node = node_from(bytes);
    }
    return why;
}

std::string peer_address_of(const kmi_certificate& entry) {
    std::string_view address;
    for (const auto& [name, value] : entry.attributes) {
        // With several ADDRESS attributes the last one wins; with none, address stays empty and
        // the key manager decides from kind and name.
        if (name == "ADDRESS") {
            address = value;
        }
    }
    return vorn::keymgr::peer_address(entry.kind, entry.name.nsid, node_bytes(entry.name), address);
}
