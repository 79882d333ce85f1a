#include "protector.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include <sys/stat.h>

#include "engine_status.h"
#include "replaced_file.h"
#include "secure/trusted_directory.h"
#include "tolvak32.h"
#include "vorn/packet_status_text.h"

namespace vorn::packet {

namespace {

constexpr int kKeymgrService = 20;

class KeymgrClient {
public:
    keymgr_cli* operator->() { return &m_client; }

private:
    kmi_osT_ m_os{{-1, 0, 0}};
    keymgr_cli m_client{kKeymgrService, m_os};
};

std::set<std::string> read_addresses(const std::string& file) {
    std::set<std::string> addresses;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            addresses.insert(line);
        }
    }
    return addresses;
}

void make_parent(const std::string& path) {
    std::string directory = path.substr(0, path.rfind('/'));
    for (std::size_t slash = 1; slash != std::string::npos;
         slash = directory.find('/', slash + 1)) {
        ::mkdir(directory.substr(0, slash).c_str(), 0755);
    }
    ::mkdir(directory.c_str(), 0755);
}

} // namespace

Protector::Protector(const Options& options)
    : m_options(options), m_engine(options.interfaceName, options.engine),
      m_routes({options.interfaceName, options.table, options.mark, options.priority}) {}

void Protector::note(const std::string& line) {
    m_thisStep.insert(line);
    if (m_logged.insert(line).second) {
        std::fprintf(stderr, "vornd: %s\n", line.c_str());
    }
}

void Protector::start() {
    make_parent(m_options.stateDir + "/peers");
    make_parent(m_options.statusFile);
    if (!m_routes.install_rule()) {
        note("the routing rule could not be added; is vornd running as root?");
    }
    // The addresses are believed, and kept, only where nobody else can change them.
    if (auto why = vorn::secure::untrusted_directory(m_options.stateDir)) {
        note(*why + "; the guarded addresses are neither read nor kept there");
        return;
    }
    for (const std::string& address : read_addresses(m_options.stateDir + "/peers")) {
        if (m_routes.guard(address)) {
            m_guarded.insert(address);
        }
    }
}

void Protector::save_addresses() {
    std::string text;
    for (const std::string& address : m_guarded) {
        text += address + "\n";
    }
    // An untrusted directory was said at the start.
    if (vorn::secure::untrusted_directory(m_options.stateDir)) {
        return;
    }
    if (auto failed = replace_file(m_options.stateDir + "/peers", text)) {
        note("the guarded addresses are not kept: " + *failed);
    }
}

void Protector::follow_store() {
    std::vector<kmi_engine_entry> entries;
    KeymgrClient client;
    const kmi_err listed = client->engineEntries(entries);
    m_unlocked = listed == KMI_OK;
    if (listed == KMI_ERR_LOCKED) {
        m_storeState = "the key manager is locked";
        return;
    }
    if (listed != KMI_OK) {
        m_storeState = "the key manager does not answer (error " + std::to_string(listed) + ")";
        return;
    }
    m_storeState = "the key manager is unlocked";
    m_plan = make_plan(entries, m_options.key, own_addresses());
    m_planKnown = true;
    for (const std::string& problem : m_plan.problems) {
        note(problem);
    }
    bool changed = false;
    for (const std::string& address : m_plan.guarded) {
        if (m_guarded.count(address) == 0 && m_routes.guard(address)) {
            m_guarded.insert(address);
            changed = true;
        }
    }
    for (auto it = m_guarded.begin(); it != m_guarded.end();) {
        if (m_plan.guarded.count(*it) == 0) {
            m_routes.forget(*it);
            m_tunnelled.erase(*it);
            it = m_guarded.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) {
        save_addresses();
    }
}

void Protector::run_engine() {
    if (!m_engine.running() && (!m_givenKey.empty() || !m_enginePeers.empty())) {
        note("the engine stopped; traffic to the peers is blocked until it is back");
        m_givenKey.clear();
        m_enginePeers.clear();
        m_tunnelled.clear(); // the kernel took them with the interface
    }
    const bool wanted = m_planKnown && !m_plan.hostKey.empty() &&
                        (m_unlocked || (!m_options.stopOnLock && m_engine.running()));
    if (!wanted) {
        if (m_options.stopOnLock && !m_unlocked && m_engine.running()) {
            note("the key manager locked; the engine stops (--stop-on-lock)");
            m_engine.stop();
            m_givenKey.clear();
            m_enginePeers.clear();
            m_tunnelled.clear();
        }
        return;
    }
    if (!m_engine.running()) {
        std::string why;
        if (!m_engine.start(why)) {
            m_engineProblem = why;
            note(why);
            return;
        }
        m_engineProblem.clear();
        std::string refused;
        if (!m_routes.interface_up() ||
            !m_engine.set("listen_port=" + std::to_string(m_options.port) +
                              "\nfwmark=" + std::to_string(m_options.mark) + "\n",
                          refused)) {
            m_engineProblem = "the engine could not be set up: " + refused;
            note(m_engineProblem);
            m_engine.stop();
            return;
        }
    }
    if (m_unlocked && m_givenKey != m_plan.hostKey) {
        KeymgrClient client;
        vorn_name_t used{};
        const kmi_err given =
            client->engineKey(m_plan.hostKeyName, m_options.interfaceName.c_str(), used);
        if (given != KMI_OK) {
            m_engineProblem = "the key manager did not give the engine the key " + m_plan.hostKey +
                              " (error " + std::to_string(given) + ")";
            note(m_engineProblem);
            return;
        }
        m_givenKey = entry_name(used);
        m_engineProblem.clear();
        std::fprintf(stderr, "vornd: the engine on %s holds the key %s\n",
                     m_options.interfaceName.c_str(), m_givenKey.c_str());
    }
}

void Protector::set_engine_peers() {
    if (!m_engine.running() || m_givenKey.empty()) {
        return;
    }
    std::string lines;
    std::map<std::string, PlannedPeer> wanted;
    for (const PlannedPeer& peer : m_plan.peers) {
        wanted[peer.publicKey] = peer;
    }
    for (const auto& [key, peer] : m_enginePeers) {
        if (wanted.count(key) == 0 || wanted[key].address != peer.address) {
            lines += "public_key=" + key + "\nremove=true\n";
        }
    }
    for (const auto& [key, peer] : wanted) {
        auto now = m_enginePeers.find(key);
        if (now == m_enginePeers.end() || now->second.address != peer.address) {
            lines += "public_key=" + key + "\nendpoint=" + peer.address + ":" +
                     std::to_string(m_options.port) +
                     "\nreplace_allowed_ips=true\nallowed_ip=" + peer.address + "/32\n";
        }
    }
    std::string why;
    if (lines.empty()) {
        return;
    }
    if (!m_engine.set(lines, why)) {
        note(why);
        return;
    }
    m_enginePeers = wanted;
}

void Protector::set_routes() {
    std::set<std::string> wanted;
    if (m_engine.running() && !m_givenKey.empty()) {
        for (const auto& [key, peer] : m_enginePeers) {
            wanted.insert(peer.address);
        }
    }
    for (auto it = m_tunnelled.begin(); it != m_tunnelled.end();) {
        if (wanted.count(*it) == 0) {
            m_routes.untunnel(*it);
            it = m_tunnelled.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& address : wanted) {
        if (m_tunnelled.count(address) == 0 && m_routes.tunnel(address)) {
            m_tunnelled.insert(address);
        }
    }
}

void Protector::write_status(bool stopping) {
    StatusInput input;
    input.interfaceName = m_options.interfaceName;
    input.storeState = m_storeState;
    input.engineRunning = m_engine.running();
    input.engineProblem = m_engineProblem;
    input.hostKey = m_givenKey;
    input.plan = m_plan;
    input.tunnelled = m_tunnelled;
    if (input.engineRunning) {
        m_engine.get(input.engineState);
    }
    PacketStatus status = packet_status(input);
    status.parameters = driver_parameters(m_options);
    if (stopping) {
        status.service = PacketStatus::Service::stopped;
    }
    // Readers believe the status (the settings tool, the driver): it is written only where
    // nobody else can change it.
    if (auto why = vorn::secure::untrusted_directory_of(m_options.statusFile)) {
        note(*why + "; the status is not written there");
    } else if (auto failed = replace_file(
                   m_options.statusFile,
                   packet_status_text(status, static_cast<long long>(std::time(nullptr))))) {
        note("the status is not written: " + *failed);
    }
}

void Protector::step() {
    m_thisStep.clear();
    follow_store();
    run_engine();
    set_engine_peers();
    set_routes();
    write_status(false);
    // A problem that went away is logged again should it come back.
    for (auto it = m_logged.begin(); it != m_logged.end();) {
        it = m_thisStep.count(*it) == 0 ? m_logged.erase(it) : std::next(it);
    }
}

void Protector::stop() {
    m_engine.stop();
    m_tunnelled.clear();
    m_givenKey.clear();
    m_enginePeers.clear();
    m_engineProblem = "vornd stopped";
    m_storeState = "vornd stopped";
    write_status(true);
}

} // namespace vorn::packet
