#include "guard_book.h"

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

GuardBook::Changes GuardBook::follow(const Plan& plan) {
    struct Named {
        std::set<std::string> names;
        std::string description;
    };
    std::map<std::string, Named> named;
    const auto add = [&named](const std::string& address, const std::string& name,
                              const std::string& description) {
        Named& one = named[address];
        one.names.insert(name);
        if (one.description.empty()) {
            one.description = description;
        }
    };
    for (const PlannedPeer& peer : plan.peers) {
        add(peer.address, peer.name, peer.description);
    }
    for (const BlockedEntry& entry : plan.blocked) {
        add(entry.address, entry.name, entry.description);
    }
    Changes changes;
    for (auto& [address, now] : named) {
        auto released = m_released.find(address);
        const bool wasReleased = released != m_released.end();
        if (wasReleased) {
            bool namedAnew = false;
            for (const std::string& name : now.names) {
                namedAnew = namedAnew || released->second.count(name) == 0;
            }
            if (!namedAnew) {
                released->second = now.names;
                continue;
            }
            m_released.erase(released);
            changes.releaseEnded.push_back(address);
        }
        auto [guarded, added] = m_guarded.try_emplace(address);
        if (added && !wasReleased) {
            changes.guarded.push_back(address);
        }
        guarded->second = {now.names, "", now.description};
    }
    leave_unnamed(plan, changes);
    // Whoever named a released address and no longer does: any entry that names it later
    // is a new one.
    for (auto& [address, names] : m_released) {
        auto now = named.find(address);
        if (now == named.end()) {
            names.clear();
        }
    }
    return changes;
}

void GuardBook::leave_unnamed(const Plan& plan, Changes& changes) {
    // Where each entry's address is now, to tell a moved peer from a removed one.
    std::map<std::string, std::string> addressOf;
    for (const PlannedPeer& peer : plan.peers) {
        addressOf[peer.name] = peer.address;
    }
    for (const BlockedEntry& entry : plan.blocked) {
        addressOf[entry.name] = entry.address;
    }
    std::set<std::string> named;
    for (const auto& [name, address] : addressOf) {
        named.insert(address);
    }
    for (auto& [address, guarded] : m_guarded) {
        if (named.count(address) != 0 || (guarded.names.empty() && lasting(guarded.reason))) {
            continue;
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
