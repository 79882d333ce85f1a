// Policy routing that sends the traffic for every peer's address through the engine and
// never anywhere else: a rule sends everything the engine has not marked to a table of its
// own; there each peer's address has a standing "unreachable" route, and, while the tunnel
// is up, a preferred route into the engine's interface. When the engine goes, the kernel
// takes its interface's routes with it and the unreachable route is what is left: packets
// to the peer are dropped, not sent in clear. The engine's own UDP carries the mark and
// takes the main table. Done with iproute2's ip: many routes at once through one ip run
// (ip -batch), so that thousands of peers take a moment, not a minute.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace vorn::packet {

struct RouteSettings {
    std::string interfaceName;
    unsigned table = 0;
    unsigned mark = 0;
    unsigned priority = 0;
};

class Routes {
public:
    explicit Routes(RouteSettings settings) : m_settings(std::move(settings)) {}

    // The rule into the table; false when ip refused it and it is not there already.
    bool install_rule() const;
    // The standing unreachable route for each address; those that have it now.
    std::set<std::string> guard(const std::set<std::string>& addresses) const;
    // The route into the engine for each address, preferred over the guard; those that have
    // it now.
    std::set<std::string> tunnel(const std::set<std::string>& addresses) const;
    void untunnel(const std::string& address) const;
    // Both routes away: the address goes in clear (a person unblocked it).
    void forget(const std::string& address) const;
    bool interface_up() const;

private:
    // "route replace BEFORE ADDRESS/32 AFTER" for each address, in batches; the addresses
    // whose line ip carried out.
    std::set<std::string> replace_each(const std::set<std::string>& addresses,
                                       const std::vector<std::string>& before,
                                       const std::vector<std::string>& after) const;

    RouteSettings m_settings;
};

} // namespace vorn::packet
