// The packet service's work: a step follows the key manager (peers added or removed, the
// host's key replaced, a lock, a restart of the key manager) and keeps the engine, its
// peers and the routes in line with it, sending each only what changed. Between steps it
// waits on the key manager's generation of what it serves: a step comes at once when it
// moves, and every few seconds anyway (for the engine, the unblock requests and the
// status), when the entries are listed again only if the generation moved or a
// certificate's verdict ended. Fail-closed: an address it has guarded stays blocked until
// it is protected or a person unblocks it (guard_book.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
    // Whether the engine should run: a host key, and unlocked (or kept through a lock).
    bool engine_wanted();
    // An engine that ended took its peers, its key and its routes with it.
    void forget_ended_engine();
    // Its process started, not waited for, when it should run and does not.
    void launch_engine();
    void run_engine();
    void set_engine_peers();
    void set_routes();
    // Why a peer that can be protected is not yet.
    std::string waiting_reason();
    // stopping: the last status, which tells the readers that vornd has stopped. Otherwise
    // written only when something in it changed or its counters are due (counters_every).
    void write_status(bool stopping);
    // The engine's counters for the status: read again after so long (more peers, longer).
    std::chrono::seconds counters_every() const;
    // The engine's counters (none while it is not running) and who does not answer.
    void read_counters(bool running);
    // What the status says beside the peers, to tell whether it changed.
    std::string status_head();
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
    std::map<EntryKey, kmi_engine_entry> m_entries;
    bool m_stateTrusted = false; // the state directory keeps the book and takes requests
    std::string m_storeState = "not asked yet";
    std::string m_engineProblem;
    std::string m_givenKey;                           // the key the engine holds
    std::map<std::string, std::string> m_enginePeers; // their addresses by public key
    GuardBook m_book;
    AnswerWatch m_answers;
    std::string m_savedBook;        // the book as the state file holds it
    std::set<std::string> m_routed; // guarded addresses whose unreachable route is in place
    std::set<std::string> m_tunnelled;
    std::set<std::string> m_logged;
    std::set<std::string> m_thisStep;
    // What needs doing again: each is set by what changes its inputs and cleared once done,
    // so that a step at rest goes over no peer.
    bool m_guardsDue = true;         // every guarded address looked at
    std::set<std::string> m_toGuard; // else these alone
    bool m_enginePeersDue = true;
    bool m_routesDue = true;
    // Counts changes to what the status shows of the peers (the plan, the book, the
    // tunnelled addresses); the status was last written at m_statusChanges.
    std::uint64_t m_changes = 0;
    std::uint64_t m_statusChanges = std::numeric_limits<std::uint64_t>::max();
    std::string m_statusHead;
    std::vector<vorn::engine::EnginePeer> m_engineState; // the engine's counters, last read
    std::chrono::steady_clock::time_point m_countersReadAt{};
    std::set<std::string> m_unanswered;     // public keys of the peers that do not answer
    std::vector<std::string> m_unanswering; // the lines that say so, logged at every step
};

} // namespace vorn::packet
