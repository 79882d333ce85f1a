#include "routes.h"

#include "command.h"

namespace vorn::packet {

namespace {

// The tunnel route is preferred (lower metric) over the guard.
constexpr const char* kTunnelMetric = "10";
constexpr const char* kGuardMetric = "1000";
// Lines per ip run: a failed batch is redone a line at a time, so not too many.
constexpr std::size_t kBatchLines = 500;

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

// One ip run for the batch; -force tries every line, and when one failed each is tried
// alone to know which. done gains those carried out.
void replace_batch(const std::vector<std::string>& batch, const std::vector<std::string>& before,
                   const std::vector<std::string>& after, std::set<std::string>& done) {
    std::string lines;
    for (const std::string& address : batch) {
        std::string line;
        for (const std::string& word : replace_words(address, before, after)) {
            line += (line.empty() ? "" : " ") + word;
        }
        lines += line + "\n";
    }
    if (run_command({"ip", "-4", "-force", "-batch", "-"}, lines) == 0) {
        done.insert(batch.begin(), batch.end());
        return;
    }
    for (const std::string& address : batch) {
        std::vector<std::string> one = {"ip", "-4"};
        const std::vector<std::string> words = replace_words(address, before, after);
        one.insert(one.end(), words.begin(), words.end());
        if (run_command(one) == 0) {
            done.insert(address);
        }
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
    std::vector<std::string> batch;
    for (const std::string& address : addresses) {
        batch.push_back(address);
        if (batch.size() == kBatchLines || address == *addresses.rbegin()) {
            replace_batch(batch, before, after, done);
            batch.clear();
        }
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
    return run_command({"ip", "link", "set", m_settings.interfaceName, "up"}) == 0;
}

} // namespace vorn::packet
