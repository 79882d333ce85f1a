/*
 * Gives a stored peer's public value a new ADDRESS attribute. First the address text is checked,
 * then the key manager's entries are listed. The entry with that name is found, and move_problem
 * checks that it is movable and that the address is free. Only then is one attribute edit sent.
 * Every failure returns a result whose only line is the reason with "; nothing changed". Success
 * fills status, values and summary.
 */
#include "peer_move.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "address_unblock.h"
#include "key_manager_session.h"
#include "peer_address.h"

namespace vornconfig {

namespace {

// Only lines is set, so status stays at WorkflowResult's default.
WorkflowResult refused(const std::string& why) {
    WorkflowResult result;
    result.lines.push_back(why + "; nothing changed");
    return result;
}

// Compares nsid and node length, then node bytes up to the length but never past the array.
bool same_name(const vorn_name_t& one, const vorn_name_t& other) {
    return one.nsid == other.nsid && one.node.length == other.node.length &&
           std::equal(one.node.bytes,
                      one.node.bytes +
                          std::min<std::size_t>(one.node.length, sizeof one.node.bytes),
                      other.node.bytes);
}

// An entry as a person knows it: its name, and its description in brackets.
std::string known_as(const kmi_certificate& entry) {
    // Yields the name text alone, or followed by " (DESCRIPTION)" when the entry has one.
    const std::string description = attribute_value(entry, "DESCRIPTION");
    return entry_name_text(entry.name) + (description.empty() ? "" : " (" + description + ")");
}

// Why the entry cannot be given another address; "" when it can.
std::string unmovable(const kmi_certificate& entry) {
    const std::string name = entry_name_text(entry.name);
    // Checked before the general certificate case, so an address-named certificate gets the line
    // that says what to do instead.
    if (entry.kind == KMI_KIND_CERTIFICATE && entry.name.nsid == KMI_NSID_ADDRESS) {
        return name + " is a certificate named by its address, and the address is written in the "
                      "certificate: add a certificate for the new address, then remove this one";
    }
    if (entry.kind == KMI_KIND_CERTIFICATE) {
        return name + " is a certificate named by its fingerprint, not a peer's public value";
    }
    if (entry.kind == KMI_KIND_KEY) {
        return name + " is one of this host's private keys, not a peer";
    }
    // Any kind other than a public value is refused here.
    if (entry.kind != KMI_KIND_PUBLIC) {
        return name + " holds attributes only, not a peer's public value";
    }
    return "";
}

// Why no peer can be given that address; "" when one can.
std::string address_problem(const std::string& addressText) {
    // unblock_address_text decides whether the text is a full A.B.C.D address.
    if (!unblock_address_text(addressText)) {
        // Shown back only when it is plain text: nothing typed reaches a terminal as a control.
        const bool plain = std::all_of(addressText.begin(), addressText.end(),
                                       [](char c) { return c >= 0x20 && c < 0x7f; });
        return (plain ? "\"" + addressText + "\"" : std::string("the address given")) +
               " is not an IPv4 address written in full (A.B.C.D)";
    }
    if (!vorn::keymgr::is_peer_address(addressText)) {
        return addressText + " is not an address a peer can have (loopback, multicast, "
                             "broadcast or 0.0.0.0)";
    }
    return "";
}

// Why the stored entry moving cannot take the address; "" when it can.
std::string move_problem(const std::vector<kmi_certificate>& entries, const kmi_certificate& moving,
                         const std::string& addressText,
                         const std::set<std::string>& ownAddresses) {
    if (std::string why = unmovable(moving); !why.empty()) {
        return why;
    }
    // The same address is refused rather than sent as an edit that changes nothing.
    if (peer_address_of(moving) == addressText) {
        return known_as(moving) + " has the address " + addressText + " already";
    }
    if (ownAddresses.count(addressText) != 0) {
        return addressText + " is this host's own address";
    }
    for (const kmi_certificate& entry : entries) {
        // Compares addresses of entries, skipping the moving entry itself by its place in the
        // list.
        if (&entry != &moving && peer_address_of(entry) == addressText) {
            return addressText + " is the address of " + known_as(entry) +
                   " (remove it or move it first)";
        }
    }
    return "";
}

} // namespace

WorkflowResult move_peer(const vorn_name_t& name, const std::string& addressText,
                         const std::set<std::string>& ownAddresses) {
    // The address is judged before the key manager is asked for anything.
    if (const std::string why = address_problem(addressText); !why.empty()) {
        return refused(why);
    }
    std::vector<kmi_certificate> entries;
    if (const kmi_err listed = KeyManagerSession()->certList(entries); listed != KMI_OK) {
        return refused(key_manager_refusal(listed, ""));
    }
    // The first stored entry with an equal name is the one moved.
    const auto moving = std::find_if(entries.begin(), entries.end(), [&name](const auto& entry) {
        return same_name(entry.name, name);
    });
    if (moving == entries.end()) {
        return refused("no entry " + entry_name_text(name) + " is stored");
    }
    if (const std::string why = move_problem(entries, *moving, addressText, ownAddresses);
        !why.empty()) {
        return refused(why);
    }
    // Taken before the edit for the summary and old_address; empty when the entry had no address.
    const std::string oldAddress = peer_address_of(*moving);
    // One attribute of the stored value changes; the key manager refuses it should the
    // entry have gone or become anything but a public value meanwhile.
    auto attribute = [&] {
        Xstring attributeName("ADDRESS");
        Xstring value(addressText.c_str());
        return std::make_unique<vorn_attrib>(VORN_ATTR_TEXT, attributeName, value);
    }();
    vorn_attrib* attributes = attribute.get();
    // certEdit takes the name by non-const reference, so a copy is passed.
    vorn_name_t edited = name;
    if (const kmi_err edit = KeyManagerSession()->certEdit(edited, &attributes); edit != KMI_OK) {
        // KMI_ERR_REFUSED is read as the entry having gone or changed kind since the list.
        return refused(edit == KMI_ERR_REFUSED
                           ? entry_name_text(name) + " is no longer a peer's public value"
                           : key_manager_refusal(edit, ""));
    }
    WorkflowResult result;
    result.status = Status::done;
    result.values = {
        {"name", entry_name_text(name)}, {"address", addressText}, {"old_address", oldAddress}};
    result.summary = "moved " + known_as(*moving) + " to " + addressText;
    // The summary warns that the old address stays blocked until unblocked.
    if (!oldAddress.empty()) {
        result.summary += "; traffic to " + oldAddress +
                          " stays blocked until you run vornconfig unblock " + oldAddress;
    }
    return result;
}

// Uses this host's addresses as ownAddresses.
WorkflowResult move_peer(const vorn_name_t& name, const std::string& addressText) {
    return move_peer(name, addressText, vorn::keymgr::host_addresses());
}

} // namespace vornconfig
