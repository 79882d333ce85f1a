// The packet service's work: one step every few seconds follows the key manager (peers
// added or removed, the host's key replaced, a lock, a restart of the key manager) and
// keeps the engine, its peers and the routes in line with it.
#pragma once

#include <map>
#include <set>
#include <string>

#include "engine.h"
#include "options.h"
#include "peer_plan.h"
#include "routes.h"

namespace vorn::packet {

class Protector {
public:
    explicit Protector(const Options& options);
    Protector(const Protector&) = delete;
    Protector& operator=(const Protector&) = delete;

    // Blocks the addresses of the peers known from the last run, before anything else.
    void start();
    void step();
    // The engine stops; the peers' addresses stay blocked.
    void stop();

private:
    void follow_store();
    void run_engine();
    void set_engine_peers();
    void set_routes();
    // stopping: the last status, which tells the readers that vornd has stopped.
    void write_status(bool stopping);
    // Logs a line once, until it is no longer true.
    void note(const std::string& line);
    void save_addresses();

    Options m_options;
    Engine m_engine;
    Routes m_routes;
    Plan m_plan;
    bool m_planKnown = false;
    bool m_unlocked = false;
    std::string m_storeState = "not asked yet";
    std::string m_engineProblem;
    std::string m_givenKey;                           // the key the engine holds
    std::map<std::string, PlannedPeer> m_enginePeers; // by public key
    std::set<std::string> m_guarded;
    std::set<std::string> m_tunnelled;
    std::set<std::string> m_logged;
    std::set<std::string> m_thisStep;
};

} // namespace vorn::packet
