/*
 * Builds the Plan for the engine from the key manager's entries. plan_of reads the entries once,
 * in the order given. KEY entries may become the host key, and certificates without an address are
 * skipped. Every other entry is either set aside with a problem line, its address blocked when it
 * is a valid foreign peer address, or kept by pointer. add_by_address then groups the kept entries
 * by address and admits only an address named once; make_plan and make_plan_by_name differ only in
 * the container, which entry_of's overloads hide.
 */
#include "peer_plan.h"

#include <algorithm>
#include <map>

#include "hex_text.h"
#include "peer_address.h"
#include "vorn/packet_status.h"

namespace vorn::packet {

namespace {

// wanted in either form of a name (with or without the dashes vornconfig shows).
bool names_key(const std::string& wanted, const vorn_name_t& name) {
    // A wanted text that does not parse as a name matches no key; entry_name_key compares both
    // parsed forms, so either spelling selects the same key.
    vorn_name_t parsed{};
    return entry_name_problem(wanted, parsed).empty() &&
           entry_name_key(parsed) == entry_name_key(name);
}

// The address's peer, or why it cannot be one.
std::string peer_problem(const kmi_engine_entry& entry, const std::set<std::string>& own) {
    // The checks run in this order and the first that fails is reported: an entry at this host's
    // own address with no public value is reported as the host's own, not as lacking a value.
    if (entry.address.empty()) {
        return "no address is stored with it (add it with --address A.B.C.D)";
    }
    if (!keymgr::is_peer_address(entry.address)) {
        return "its address " + entry.address + " is not one a peer can have";
    }
    if (own.count(entry.address) != 0) {
        return "its address " + entry.address + " is this host's own";
    }
    // An X25519 public value is 32 bytes; the key manager's note, when there is one, is reported
    // in place of the generic text.
    if (entry.publicValue.size() != 32) {
        return entry.note.empty() ? "it has no X25519 public value" : entry.note;
    }
    return {};
}

} // namespace

std::string entry_name(const vorn_name_t& name) {
    return peer_status_name(name.nsid, node_bytes(name));
}

namespace {

const kmi_engine_entry& entry_of(const kmi_engine_entry& entry) {
    return entry;
}

const kmi_engine_entry& entry_of(const std::pair<const EntryKey, kmi_engine_entry>& kept) {
    return kept.second;
}

// The peers that can be protected into the plan, one to an address; an address several
// name is blocked for all of them.
void add_by_address(Plan& plan, std::vector<const kmi_engine_entry*>& byAddress) {
    // stable_sort keeps the entries' own order within one address (name order when they come from
    // the map), so the blocked entries that share an address are listed in that order.
    std::stable_sort(byAddress.begin(), byAddress.end(),
                     [](const kmi_engine_entry* a, const kmi_engine_entry* b) {
                         return a->address < b->address;
                     });
    plan.peers.reserve(byAddress.size());
    for (auto named = byAddress.begin(); named != byAddress.end();) {
        const std::string& address = (*named)->address;
        // end is the first entry with another address, so end - named is how many entries name
        // this one.
        auto end = std::find_if(named, byAddress.end(), [&address](const kmi_engine_entry* entry) {
            return entry->address != address;
        });
        if (end - named > 1) {
            const std::string count = std::to_string(end - named);
            plan.problems.push_back("address " + address + " is named by " + count +
                                    " peers; none of them is protected until one is removed");
            for (; named != end; ++named) {
                plan.blocked.push_back({entry_name((*named)->name), address,
                                        "address named by " + count + " peers",
                                        (*named)->description});
            }
            continue;
        }
        plan.peers.push_back({entry_name((*named)->name), address,
                              keymgr::to_hex((*named)->publicValue), (*named)->description});
        named = end;
    }
}

template <typename Entries>
Plan plan_of(const Entries& entries, const std::string& wantedKey,
             const std::set<std::string>& ownAddresses) {
    Plan plan;
    // The peers that can be protected, by address (in name order within one), without a
    // copy of them.
    std::vector<const kmi_engine_entry*> byAddress;
    for (const auto& item : entries) {
        const kmi_engine_entry& entry = entry_of(item);
        if (entry.kind == KMI_KIND_KEY) {
            // With no wanted key, the first key seen with a 32-byte public value is taken, since
            // hostKey stays empty past a key without one. With a wanted key, each matching key
            // that has a value overwrites the choice. Keys never become peers and are never
            // guarded.
            const bool chosen =
                wantedKey.empty() ? plan.hostKey.empty() : names_key(wantedKey, entry.name);
            if (chosen && entry.publicValue.size() == 32) {
                plan.hostKey = entry_name(entry.name);
                plan.hostKeyName = entry.name;
            }
            continue;
        }
        // A certificate stored without an address (an authority, an intermediate) serves
        // the chains of others; it is no peer, and nothing to say.
        if (entry.kind == KMI_KIND_CERTIFICATE && entry.address.empty()) {
            continue;
        }
        const std::string why = peer_problem(entry, ownAddresses);
        const bool guarded =
            keymgr::is_peer_address(entry.address) && ownAddresses.count(entry.address) == 0;
        if (guarded) {
            plan.guarded.insert(entry.address);
        }
        if (!why.empty()) {
            plan.problems.push_back(
                "peer " + entry_name(entry.name) +
                (guarded ? " (" + entry.address + ") is blocked: " : " is not protected: ") + why);
            if (guarded) {
                plan.blocked.push_back(
                    {entry_name(entry.name), entry.address, why, entry.description});
            }
            continue;
        }
        byAddress.push_back(&entry);
    }
    add_by_address(plan, byAddress);
    // Said only after every entry has been seen, since a later key may still have been chosen.
    if (plan.hostKey.empty()) {
        plan.problems.push_back(wantedKey.empty()
                                    ? std::string("the key manager holds no key of this host "
                                                  "(vornconfig genkey makes one)")
                                    : "the key manager holds no key " + wantedKey);
    }
    return plan;
}

} // namespace

Plan make_plan(const std::vector<kmi_engine_entry>& entries, const std::string& wantedKey,
               const std::set<std::string>& ownAddresses) {
    return plan_of(entries, wantedKey, ownAddresses);
}

Plan make_plan_by_name(const std::map<EntryKey, kmi_engine_entry>& entries,
                       const std::string& wantedKey, const std::set<std::string>& ownAddresses) {
    return plan_of(entries, wantedKey, ownAddresses);
}

} // namespace vorn::packet
