#include "routes.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "command.h"
#include "secure/descriptor.h"

namespace vorn::packet {

namespace {

// The tunnel route is preferred (lower metric) over the guard.
constexpr const char* kTunnelMetric = "10";
constexpr const char* kGuardMetric = "1000";
// Lines per ip run: ten thousand peers in one.
constexpr std::size_t kBatchLines = 16384;

// "route replace BEFORE ADDRESS/32 AFTER", as ip's words.
std::vector<std::string> replace_words(const std::string& address,
                                       const std::vector<std::string>& before,
                                       const std::vector<std::string>& after) {
    std::vector<std::string> words = {"route", "replace"};
    words.insert(words.end(), before.begin(), before.end());
    words.push_back(address + "/32");
    words.insert(words.end(), after.begin(), after.end());
    return words;
}

// One ip run for the batch (-force tries every line); when one failed, each half is tried
// again on its own (a replace done twice is done once), down to the lines at fault, so
// that a batch may be large and a failure still costs few runs. done gains those carried
// out.
void replace_batch(std::vector<std::string>::const_iterator first,
                   std::vector<std::string>::const_iterator last,
                   const std::vector<std::string>& before, const std::vector<std::string>& after,
                   std::set<std::string>& done) {
    std::string lines;
    for (auto address = first; address != last; ++address) {
        std::string line;
        for (const std::string& word : replace_words(*address, before, after)) {
            line += (line.empty() ? "" : " ") + word;
        }
        lines += line + "\n";
    }
    if (run_command({"ip", "-4", "-force", "-batch", "-"}, lines) == 0) {
        done.insert(first, last);
        return;
    }
    if (last - first > 1) {
        const auto middle = first + (last - first) / 2;
        replace_batch(first, middle, before, after, done);
        replace_batch(middle, last, before, after, done);
    }
}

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

std::set<std::string> Routes::replace_each(const std::set<std::string>& addresses,
                                           const std::vector<std::string>& before,
                                           const std::vector<std::string>& after) const {
    std::set<std::string> done;
    const std::vector<std::string> all(addresses.begin(), addresses.end());
    for (auto first = all.begin(); first != all.end();) {
        const auto last = all.end() - first > static_cast<std::ptrdiff_t>(kBatchLines)
                              ? first + static_cast<std::ptrdiff_t>(kBatchLines)
                              : all.end();
        replace_batch(first, last, before, after, done);
        first = last;
    }
    return done;
}

std::set<std::string> Routes::guard(const std::set<std::string>& addresses) const {
    return replace_each(addresses, {"unreachable"},
                        {"table", std::to_string(m_settings.table), "metric", kGuardMetric});
}

std::set<std::string> Routes::tunnel(const std::set<std::string>& addresses) const {
    return replace_each(addresses, {},
                        {"dev", m_settings.interfaceName, "table", std::to_string(m_settings.table),
                         "metric", kTunnelMetric});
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
    // Asked of the kernel directly: one ip run less before the first peer is protected.
    ifreq request{};
    if (m_settings.interfaceName.size() >= sizeof request.ifr_name) {
        return false;
    }
    m_settings.interfaceName.copy(request.ifr_name, sizeof request.ifr_name - 1);
    const vorn::secure::Descriptor control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (control.get() < 0 || ::ioctl(control.get(), SIOCGIFFLAGS, &request) != 0) {
        return false;
    }
    if ((request.ifr_flags & IFF_UP) != 0) {
        return true;
    }
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    return ::ioctl(control.get(), SIOCSIFFLAGS, &request) == 0;
}

} // namespace vorn::packet
