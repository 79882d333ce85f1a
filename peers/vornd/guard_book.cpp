#include "guard_book.h"

#include <algorithm>
#include <sstream>

#include <arpa/inet.h>

#include "vorn/status_escape.h"

namespace vorn::packet {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        parts.push_back(part);
    }
    if (!text.empty() && text.back() == separator) {
        parts.emplace_back();
    }
    return parts;
}

std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ",") + name;
    }
    return text;
}

std::set<std::string> name_set(const std::string& text) {
    std::set<std::string> names;
    for (const std::string& name : split(text, ',')) {
        if (!name.empty()) {
            names.insert(name);
        }
    }
    return names;
}

// Written in full as inet_ntop writes it, so that one address has one spelling.
bool dotted_address(const std::string& text) {
    in_addr address{};
    char again[INET_ADDRSTRLEN];
    return inet_pton(AF_INET, text.c_str(), &address) == 1 &&
           inet_ntop(AF_INET, &address, again, sizeof again) != nullptr && text == again;
}

constexpr const char kMovedStart[] = "the peer moved to ";
constexpr const char kMovedEnd[] = "; stays blocked until unblocked";

// A reason that lasts until the address is unblocked or named again: removed, moved.
bool lasting(const std::string& reason) {
    return reason == kRemovedReason || reason.rfind(kMovedStart, 0) == 0;
}

} // namespace

std::string moved_reason(const std::string& newAddress) {
    return kMovedStart + newAddress + kMovedEnd;
}

GuardBook GuardBook::from_text(const std::string& text) {
    GuardBook book;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields = split(line, '\t');
        if (fields.empty() || !dotted_address(fields[0])) {
            continue;
        }
        fields.resize(5);
        std::string reason;
        std::string names;
        std::string description;
        if (!unescape_value(fields[2], reason, false) || !unescape_value(fields[3], names, false) ||
            !unescape_value(fields[4], description, false)) {
            continue;
        }
        if (fields[1] == "released") {
            book.m_released[fields[0]] = name_set(names);
            continue;
        }
        if (!fields[1].empty() && fields[1] != "guarded") {
            continue;
        }
        // An entry named it: until the key manager says again, it waits for a login. Who
        // named it is kept, so that an unblock meanwhile lasts until another entry does.
        const bool settled = names.empty() && lasting(reason);
        book.m_guarded[fields[0]] = {name_set(names), settled ? reason : kKeptReason, description};
    }
    return book;
}

std::string GuardBook::text() const {
    std::string text;
    for (const auto& [address, guarded] : m_guarded) {
        text += address + "\tguarded\t" + escape_value(guarded.reason, false) + "\t" +
                escape_value(joined(guarded.names), false) + "\t" +
                escape_value(guarded.description, false) + "\n";
    }
    for (const auto& [address, names] : m_released) {
        text += address + "\treleased\t\t" + escape_value(joined(names), false) + "\t\n";
    }
    return text;
}

namespace {

// One entry naming an address: the plan's peers and blocked entries side by side, by
// address, without copies of them.
struct Naming {
    const std::string* address;
    const std::string* name;
    const std::string* description;
};

std::vector<Naming> namings_of(const Plan& plan) {
    std::vector<Naming> namings;
    namings.reserve(plan.peers.size() + plan.blocked.size());
    for (const PlannedPeer& peer : plan.peers) {
        namings.push_back({&peer.address, &peer.name, &peer.description});
    }
    for (const BlockedEntry& entry : plan.blocked) {
        namings.push_back({&entry.address, &entry.name, &entry.description});
    }
    // Stable: within an address, the plan's order decides whose description counts.
    std::stable_sort(namings.begin(), namings.end(),
                     [](const Naming& a, const Naming& b) { return *a.address < *b.address; });
    return namings;
}

bool named_now(const std::vector<Naming>& namings, const std::string& address) {
    auto found = std::lower_bound(
        namings.begin(), namings.end(), address,
        [](const Naming& naming, const std::string& wanted) { return *naming.address < wanted; });
    return found != namings.end() && *found->address == address;
}

std::set<std::string> names_of(const std::vector<const std::string*>& names) {
    std::set<std::string> copied;
    for (const std::string* name : names) {
        copied.insert(*name);
    }
    return copied;
}

// Whether the names of a group are those of the set.
bool same_names(std::vector<const std::string*>& names, const std::set<std::string>& kept) {
    std::sort(names.begin(), names.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string* a, const std::string* b) { return *a == *b; }),
                names.end());
    return names.size() == kept.size() &&
           std::equal(names.begin(), names.end(), kept.begin(),
                      [](const std::string* a, const std::string& b) { return *a == b; });
}

// Each guarded address no entry names now: removed, or left by an entry that names
// another address (moved).
void leave_unnamed(std::map<std::string, GuardedAddress>& book, const std::vector<Naming>& namings,
                   GuardBook::Changes& changes) {
    // Where each entry's address is now, to tell a moved peer from a removed one; made
    // only when an address is left.
    std::map<std::string, std::string> addressOf;
    bool addressesKnown = false;
    for (auto& [address, guarded] : book) {
        if (named_now(namings, address) || (guarded.names.empty() && lasting(guarded.reason))) {
            continue;
        }
        if (!addressesKnown) {
            for (const Naming& naming : namings) {
                addressOf[*naming.name] = *naming.address;
            }
            addressesKnown = true;
        }
        std::string movedTo;
        for (const std::string& name : guarded.names) {
            if (auto now = addressOf.find(name); now != addressOf.end()) {
                movedTo = now->second;
            }
        }
        guarded.names.clear();
        if (movedTo.empty()) {
            guarded.reason = kRemovedReason;
            changes.removed.push_back(address);
        } else {
            guarded.reason = moved_reason(movedTo);
            changes.moved.emplace_back(address, movedTo);
        }
    }
}

} // namespace

GuardBook::Changes GuardBook::follow(const Plan& plan) {
    const std::vector<Naming> namings = namings_of(plan);
    Changes changes;
    std::vector<const std::string*> names;
    for (auto group = namings.begin(); group != namings.end();) {
        const std::string& address = *group->address;
        auto end = group;
        const std::string* description = nullptr;
        names.clear();
        for (; end != namings.end() && *end->address == address; ++end) {
            names.push_back(end->name);
            if (description == nullptr || (description->empty() && !end->description->empty())) {
                description = end->description;
            }
        }
        group = end;
        auto released = m_released.find(address);
        const bool wasReleased = released != m_released.end();
        if (wasReleased) {
            bool namedAnew = false;
            for (const std::string* name : names) {
                namedAnew = namedAnew || released->second.count(*name) == 0;
            }
            if (!namedAnew) {
                released->second = names_of(names);
                continue;
            }
            m_released.erase(released);
            changes.releaseEnded.push_back(address);
        }
        auto [guarded, added] = m_guarded.try_emplace(address);
        if (added && !wasReleased) {
            changes.guarded.push_back(address);
        }
        // Most addresses are named as before: nothing is copied for them.
        GuardedAddress& kept = guarded->second;
        if (!same_names(names, kept.names)) {
            kept.names = names_of(names);
        }
        kept.reason.clear();
        if (kept.description != *description) {
            kept.description = *description;
        }
    }
    leave_unnamed(m_guarded, namings, changes);
    // Whoever named a released address and no longer does: any entry that names it later
    // is a new one.
    for (auto& [address, released] : m_released) {
        if (!named_now(namings, address)) {
            released.clear();
        }
    }
    return changes;
}

bool GuardBook::release(const std::string& address) {
    auto guarded = m_guarded.find(address);
    if (guarded == m_guarded.end()) {
        return false;
    }
    m_released[address] = guarded->second.names;
    m_guarded.erase(guarded);
    return true;
}

bool GuardBook::end_release(const std::string& address) {
    if (m_released.erase(address) == 0) {
        return false;
    }
    m_guarded.try_emplace(address);
    return true;
}

} // namespace vorn::packet
