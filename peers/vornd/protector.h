// The packet service's work: a step follows the key manager (peers added or removed, the
// host's key replaced, a lock, a restart of the key manager) and keeps the engine, its
// peers and the routes in line with it, sending each only what changed. Between steps it
// waits on the key manager's generation of what it serves: a step comes at once when it
// moves, and every few seconds anyway (for the engine, the unblock requests and the
// status), when the entries are listed again only if the generation moved or a
// certificate's verdict ended. Fail-closed: an address it has guarded stays blocked until
// it is protected or a person unblocks it (guard_book.h).
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "answer_watch.h"
#include "engine.h"
#include "guard_book.h"
#include "live_status.h"
#include "options.h"
#include "peer_plan.h"
#include "routes.h"

namespace vorn::packet {

class Protector {
public:
    explicit Protector(const Options& options);
    Protector(const Protector&) = delete;
    Protector& operator=(const Protector&) = delete;

    // Blocks the addresses guarded in the last run, before anything else.
    // The state and status directories, made before anything is written or locked there.
    void make_directories() const;
    void start();
    void step();
    // Until what the key manager serves moves, or at most seconds; false when the key
    // manager could not be waited on (it is asked again at the next step), so the caller
    // sleeps instead.
    bool wait_for_change(unsigned seconds);
    // The engine stops; the guarded addresses stay blocked.
    void stop();

private:
    void follow_store();
    // The entries changed since the last listing (all of them when that cannot be told),
    // and the generation they were listed at.
    void list_store();
    // Into m_entries; the generation asked before, and when a verdict among them ends.
    kmi_err read_store(std::string& generation, std::int64_t& verdictsEnd);
    // What the last listing said that stays true, logged once.
    void note_store();
    // Lets go of the addresses a person asked to unblock (vornconfig unblock).
    void take_unblock_requests();
    void unblock(const std::string& address);
    // The unreachable route for every guarded address that lacks it.
    void guard_routes();
    void run_engine();
    void set_engine_peers();
    void set_routes();
    // Why a peer that can be protected is not yet.
    std::string waiting_reason();
    // stopping: the last status, which tells the readers that vornd has stopped.
    void write_status(bool stopping);
    // Logs a line once, until it is no longer true.
    void note(const std::string& line);
    void save_book();
    std::string unblock_directory() const;

    Options m_options;
    Engine m_engine;
    Routes m_routes;
    LiveStatus m_status;
    Plan m_plan;
    bool m_planKnown = false;
    bool m_unlocked = false;
    // The key manager's generation when the entries were last listed with an answer (the
    // entries, or locked); empty when it gave none (a key manager that cannot wait is
    // listed at every step).
    std::string m_generation;
    bool m_storeMoved = true;                                              // list at the next step
    std::int64_t m_verdictsEnd = std::numeric_limits<std::int64_t>::max(); // then too
    bool m_answerUnreadable = false;
    // The key manager's keys and peers as last listed, in name order.
    std::map<std::pair<int, std::string>, kmi_engine_entry> m_entries;
    bool m_stateTrusted = false; // the state directory keeps the book and takes requests
    std::string m_storeState = "not asked yet";
    std::string m_engineProblem;
    std::string m_givenKey;                           // the key the engine holds
    std::map<std::string, PlannedPeer> m_enginePeers; // by public key
    GuardBook m_book;
    AnswerWatch m_answers;
    std::string m_savedBook;        // the book as the state file holds it
    std::set<std::string> m_routed; // guarded addresses whose unreachable route is in place
    std::set<std::string> m_tunnelled;
    std::set<std::string> m_logged;
    std::set<std::string> m_thisStep;
};

} // namespace vorn::packet
