#include "routes.h"

#include "command.h"

namespace vorn::packet {

namespace {

// The tunnel route is preferred (lower metric) over the guard.
constexpr const char* kTunnelMetric = "10";
constexpr const char* kGuardMetric = "1000";

} // namespace

bool Routes::install_rule() const {
    // ip refuses a rule that exists already, so a restart adds none twice and there is no
    // moment without it.
    // ip exits 2 for "File exists".
    const int added = run_command(
        {"ip", "-4", "rule", "add", "not", "fwmark", std::to_string(m_settings.mark), "table",
         std::to_string(m_settings.table), "priority", std::to_string(m_settings.priority)});
    return added == 0 || added == 2;
}

bool Routes::guard(const std::string& address) const {
    return run_command({"ip", "-4", "route", "replace", "unreachable", address + "/32", "table",
                        std::to_string(m_settings.table), "metric", kGuardMetric}) == 0;
}

bool Routes::tunnel(const std::string& address) const {
    return run_command({"ip", "-4", "route", "replace", address + "/32", "dev",
                        m_settings.interfaceName, "table", std::to_string(m_settings.table),
                        "metric", kTunnelMetric}) == 0;
}

void Routes::untunnel(const std::string& address) const {
    run_command({"ip", "-4", "route", "del", address + "/32", "table",
                 std::to_string(m_settings.table), "metric", kTunnelMetric});
}

void Routes::forget(const std::string& address) const {
    untunnel(address);
    run_command({"ip", "-4", "route", "del", "unreachable", address + "/32", "table",
                 std::to_string(m_settings.table), "metric", kGuardMetric});
}

bool Routes::interface_up() const {
    return run_command({"ip", "link", "set", m_settings.interfaceName, "up"}) == 0;
}

} // namespace vorn::packet
