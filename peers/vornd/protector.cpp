/*
 * Keeps the engine, its peers and the routes in line with the key manager, one step at a time.
 * main calls make_directories, then start, then step until a stop signal (waiting between steps
 * with wait_for_change), and stop last. Each step lists the key manager when its generation moved
 * or a verdict ended, rebuilds the Plan and lets the GuardBook follow it. It then starts the
 * engine, gives it the host key, sends only the peers that differ, tunnels or untunnels routes and
 * publishes the status. Failed work is marked due (m_guardsDue, m_enginePeersDue, m_routesDue,
 * m_storeMoved) and retried at the next step, and m_changes tells write_status when to rebuild.
 */
#include "protector.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine_status.h"
#include "peer_address.h"
#include "replaced_file.h"
#include "secure/descriptor.h"
#include "secure/trusted_directory.h"
#include "tolvak32.h"

namespace vorn::packet {

namespace {

constexpr int kKeymgrService = 20;

// A client for one exchange, built anew at each use. m_os is declared first so that it is
// constructed before m_client, which is made from it.
class KeymgrClient {
public:
    keymgr_cli* operator->() { return &m_client; }

private:
    kmi_osT_ m_os{{-1, 0, 0}};
    keymgr_cli m_client{kKeymgrService, m_os};
};

// A missing or unreadable file reads as empty text.
std::string file_text(const std::string& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A request names its address in full, as vornconfig writes it.
bool request_address(const std::string& name) {
    in_addr address{};
    char again[INET_ADDRSTRLEN];
    return inet_pton(AF_INET, name.c_str(), &address) == 1 &&
           inet_ntop(AF_INET, &address, again, sizeof again) != nullptr && name == again;
}

// The files in a directory opened by descriptor; none when it cannot be read.
std::vector<std::string> file_names(int directory) {
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, hence the dup: the
    // caller's descriptor stays open for the unlinkat calls that follow.
    const int copy = ::dup(directory);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (listing == nullptr) {
        if (copy >= 0) {
            ::close(copy);
        }
        return names;
    }
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

// An entry's place in name order: name space, then node bytes.
EntryKey entry_key(const vorn_name_t& name) {
    // A node length beyond the byte array gives empty node bytes instead of reading beyond it.
    return {name.nsid,
            std::string(reinterpret_cast<const char*>(name.node.bytes),
                        name.node.length <= sizeof name.node.bytes ? name.node.length : 0)};
}

// Makes each ancestor of the path's directory and then the directory itself, ignoring failures
// such as one that already exists. For /run/vorn/vornd.status it tries /, then /run, then
// /run/vorn.
void make_parent(const std::string& path) {
    std::string directory = path.substr(0, path.rfind('/'));
    for (std::size_t slash = 1; slash != std::string::npos;
         slash = directory.find('/', slash + 1)) {
        ::mkdir(directory.substr(0, slash).c_str(), 0755);
    }
    ::mkdir(directory.c_str(), 0755);
}

} // namespace

// read_counters replaces this quiet time at the first counter reading; with the default poll of 2
// s it starts at 9 s.
Protector::Protector(const Options& options)
    : m_options(options), m_engine(options.interfaceName, options.engine),
      m_routes({options.interfaceName, options.table, options.mark, options.priority}),
      m_status(options.statusFile),
      // Quiet past the engine's 5 s between initiations and two polls.
      m_answers(5 + 2 * static_cast<long long>(options.pollSeconds)) {}

// Each line is printed only the first time it is said, for as long as it keeps being said:
// m_thisStep gathers this step's lines, and step drops from m_logged whatever was not said again.
void Protector::note(const std::string& line) {
    m_thisStep.insert(line);
    if (m_logged.insert(line).second) {
        std::fprintf(stderr, "vornd: %s\n", line.c_str());
    }
}

std::string Protector::unblock_directory() const {
    return m_options.stateDir + "/unblock-requests";
}

void Protector::make_directories() const {
    make_parent(m_options.stateDir + "/peers");
    make_parent(m_options.statusFile);
}

// Adds the routing rule and loads the guarded addresses only from a trusted state directory.
// Without one, m_stateTrusted stays false, so save_book and take_unblock_requests do nothing.
void Protector::start() {
    if (!m_routes.install_rule()) {
        note("the routing rule could not be added; is vornd running as root?");
    }
    // The addresses are believed, and kept, only where nobody else can change them; the
    // requests to unblock one are taken only from there.
    if (auto why = vorn::secure::untrusted_directory(m_options.stateDir)) {
        note(*why + "; the guarded addresses are neither read nor kept there, and no "
                    "unblock request is taken");
    } else {
        m_stateTrusted = true;
        m_savedBook = file_text(m_options.stateDir + "/peers");
        m_book = GuardBook::from_text(m_savedBook);
        ::mkdir(unblock_directory().c_str(), 0700);
    }
    // Said at once, however long the routes take.
    write_status(false);
    guard_routes();
}

// Writes only when the text differs from the last text kept. On failure m_savedBook keeps the old
// text, so the next call tries again.
void Protector::save_book() {
    if (!m_stateTrusted) {
        return;
    }
    std::string text = m_book.text();
    if (text == m_savedBook) {
        return;
    }
    if (auto failed = replace_file(m_options.stateDir + "/peers", text)) {
        note("the guarded addresses are not kept: " + *failed);
        return;
    }
    m_savedBook = std::move(text);
}

// Works in one of two ways: with m_guardsDue the whole book is compared with m_routed; otherwise
// only the addresses queued in m_toGuard that the book still guards are checked. Addresses already
// routed are skipped. Example: with three missing and two guarded by m_routes.guard, m_guardsDue
// becomes true, and the next call scans the whole book and retries the third.
void Protector::guard_routes() {
    if (!m_guardsDue && m_toGuard.empty()) {
        return;
    }
    std::set<std::string> missing;
    if (m_guardsDue) {
        for (const auto& [address, guarded] : m_book.guarded()) {
            if (m_routed.count(address) == 0) {
                missing.insert(address);
            }
        }
    } else {
        for (const std::string& address : m_toGuard) {
            if (m_book.guarded().count(address) != 0 && m_routed.count(address) == 0) {
                missing.insert(address);
            }
        }
    }
    m_toGuard.clear();
    std::size_t guardedNow = 0;
    if (!missing.empty()) {
        const std::set<std::string> guarded = m_routes.guard(missing);
        m_routed.insert(guarded.begin(), guarded.end());
        guardedNow = guarded.size();
    }
    // One ip refused is tried again at the next step.
    m_guardsDue = guardedNow != missing.size();
}

void Protector::follow_store() {
    // A listing is made when the generation moved or the earliest verdict's end has come. The
    // problems are noted at every step so that note keeps them in m_thisStep.
    if (m_storeMoved || std::time(nullptr) >= m_verdictsEnd) {
        list_store();
    }
    note_store();
}

kmi_err Protector::read_store(std::string& generation, std::int64_t& verdictsEnd) {
    KeymgrClient client;
    kmi_err listed = KMI_OK;
    bool whole = true;
    // What changed since the last listing, while that can be told; a verdict that ended
    // is looked for in a whole listing.
    if (m_unlocked && !m_generation.empty() && std::time(nullptr) < m_verdictsEnd) {
        std::vector<kmi_engine_entry> changed;
        std::vector<vorn_name_t> gone;
        listed = client->engineChanges(m_generation, generation, whole, changed, gone, verdictsEnd);
        if (listed == KMI_OK && !whole) {
            for (const vorn_name_t& name : gone) {
                m_entries.erase(entry_key(name));
            }
            for (kmi_engine_entry& entry : changed) {
                m_entries[entry_key(entry.name)] = std::move(entry);
            }
            // Keeps the earlier of the two ends, so no pending verdict end is passed over.
            verdictsEnd = std::min(verdictsEnd, m_verdictsEnd);
        }
        // Locked meanwhile: the listing says so with the generation it is locked at.
        if (listed == KMI_ERR_LOCKED) {
            listed = KMI_OK;
            whole = true;
            generation.clear();
        }
    }
    if (listed == KMI_OK && whole) {
        // Asked before the listing: a change made meanwhile moves the generation past it,
        // and the next wait answers at once.
        if (generation.empty() && client->engineWait({}, 0, generation) != KMI_OK) {
            generation.clear();
        }
        std::vector<kmi_engine_entry> entries;
        listed = client->engineEntries(entries, verdictsEnd);
        if (listed == KMI_OK) {
            m_entries.clear();
            for (kmi_engine_entry& entry : entries) {
                m_entries[entry_key(entry.name)] = std::move(entry);
            }
        }
    }
    return listed;
}

// A failure other than locked, or no generation, leaves m_storeMoved set, so wait_for_change
// returns at once and the next step lists again. A locked answer that comes with a generation is
// waited on until the login moves it. After any failure m_verdictsEnd is the largest value, so
// time alone triggers no listing, and m_plan and m_planKnown keep the last plan.
void Protector::list_store() {
    std::string generation;
    std::int64_t verdictsEnd = std::numeric_limits<std::int64_t>::max();
    const kmi_err listed = read_store(generation, verdictsEnd);
    m_unlocked = listed == KMI_OK;
    m_answerUnreadable = listed == KMI_ERR_PROTOCOL;
    // Locked is an answer too: the login moves the generation. Any other failure is asked
    // again at the next step.
    m_storeMoved = generation.empty() || (listed != KMI_OK && listed != KMI_ERR_LOCKED);
    m_generation = std::move(generation);
    m_verdictsEnd = listed == KMI_OK ? verdictsEnd : std::numeric_limits<std::int64_t>::max();
    if (listed != KMI_OK) {
        m_storeState =
            listed == KMI_ERR_LOCKED ? std::string("the key manager is locked")
            : m_answerUnreadable
                ? std::string("the key manager's answer could not be read")
                : "the key manager does not answer (error " + std::to_string(listed) + ")";
        return;
    }
    m_storeState = "the key manager is unlocked";
    // A successful listing counts as a change and marks the engine's peers due. The book then
    // reports the addresses that were removed, moved, or named again after an unblock.
    ++m_changes;
    m_enginePeersDue = true;
    m_plan = make_plan_by_name(m_entries, m_options.key, keymgr::host_addresses());
    m_planKnown = true;
    const GuardBook::Changes changes = m_book.follow(m_plan);
    for (const std::string& address : changes.removed) {
        std::fprintf(stderr,
                     "vornd: no entry names %s any more; it stays blocked until unblocked "
                     "(vornconfig unblock %s)\n",
                     address.c_str(), address.c_str());
    }
    for (const auto& [address, movedTo] : changes.moved) {
        std::fprintf(stderr,
                     "vornd: the peer at %s moved to %s; %s stays blocked until unblocked "
                     "(vornconfig unblock %s)\n",
                     address.c_str(), movedTo.c_str(), address.c_str(), address.c_str());
    }
    // Only an address named for the first time, or again after an unblock, lacks its guard.
    m_toGuard.insert(changes.guarded.begin(), changes.guarded.end());
    m_toGuard.insert(changes.releaseEnded.begin(), changes.releaseEnded.end());
    for (const std::string& address : changes.releaseEnded) {
        std::fprintf(stderr,
                     "vornd: %s, unblocked before, is named by a new entry: blocked again\n",
                     address.c_str());
    }
    save_book();
}

void Protector::note_store() {
    if (m_unlocked) {
        for (const std::string& problem : m_plan.problems) {
            note(problem);
        }
        return;
    }
    // While locked or failing, the plan's problems are not repeated; the malformed reply and the
    // kept addresses are said instead.
    if (m_answerUnreadable) {
        note(m_storeState + " (a malformed reply); " +
             (m_planKnown ? "the engine and the routes keep the last configuration it gave"
                          : "nothing is protected or opened until it answers"));
    }
    std::size_t kept = 0;
    for (const auto& [address, guarded] : m_book.guarded()) {
        kept += guarded.reason == kKeptReason ? 1 : 0;
    }
    if (kept != 0) {
        note(m_storeState + "; " + std::to_string(kept) +
             (kept == 1 ? " address kept from the last run stays"
                        : " addresses kept from the last run stay") +
             " blocked, waiting for a login");
    }
}

// Returns false, leaving the wait to the caller's sleep, when the store has already moved or the
// wait itself fails. Returns true after a wait, with m_storeMoved saying whether the generation
// changed.
bool Protector::wait_for_change(unsigned seconds) {
    if (m_storeMoved) {
        return false;
    }
    // A verdict that ends is followed within a second of its end.
    const std::int64_t untilVerdict = m_verdictsEnd - std::time(nullptr);
    // The wait lasts until the earliest verdict's end, but at least 1 s and at most seconds: with
    // a poll of 2, an end 30 s away gives 2 and one already past gives 1.
    const auto waited = static_cast<unsigned>(
        std::clamp<std::int64_t>(untilVerdict, 1, static_cast<std::int64_t>(seconds)));
    KeymgrClient client;
    std::string generation;
    if (client->engineWait(m_generation, waited, generation) != KMI_OK) {
        m_storeMoved = true;
        return false;
    }
    m_storeMoved = generation != m_generation;
    return true;
}

void Protector::take_unblock_requests() {
    if (!m_stateTrusted) {
        return;
    }
    // The directory is checked again at every step, and opened without following a symbolic link,
    // before its names are read.
    const std::string directory = unblock_directory();
    if (auto why = vorn::secure::untrusted_directory(directory)) {
        note(*why + "; no unblock request is taken from there");
        return;
    }
    const vorn::secure::Descriptor opened(
        ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.get() < 0) {
        return;
    }
    const std::vector<std::string> requests = file_names(opened.get());
    if (requests.empty()) {
        return;
    }
    // Only names in inet_ntop's form are acted on. The book is saved and the status written once
    // for all of them.
    for (const std::string& name : requests) {
        if (request_address(name)) {
            unblock(name);
        } else {
            std::fprintf(stderr, "vornd: an unblock request that names no address was dropped\n");
        }
    }
    save_book();
    // The status says it before the requests are gone: whoever asked reads it then.
    write_status(false);
    // Whatever it is, it is taken once (an empty directory as well).
    for (const std::string& name : requests) {
        // A file is unlinked; failing that, the name is removed as an empty directory; anything
        // else stays.
        if (::unlinkat(opened.get(), name.c_str(), 0) != 0) {
            ::unlinkat(opened.get(), name.c_str(), AT_REMOVEDIR);
        }
    }
}

void Protector::unblock(const std::string& address) {
    // A tunnelled address is refused first, then one the book does not hold as blocked. Once it is
    // released, its guard route is dropped and m_routed forgets it, so guard_routes adds the guard
    // again if the address is guarded anew.
    if (m_tunnelled.count(address) != 0) {
        std::fprintf(stderr,
                     "vornd: %s is protected, not blocked; the request to unblock it "
                     "was dropped\n",
                     address.c_str());
        return;
    }
    if (!m_book.release(address)) {
        std::fprintf(stderr, "vornd: %s is not blocked; the request to unblock it was dropped\n",
                     address.c_str());
        return;
    }
    m_routes.forget(address);
    m_routed.erase(address);
    ++m_changes;
    std::fprintf(stderr,
                 "vornd: %s unblocked on request: its traffic goes in clear until a new entry "
                 "names it or it is protected\n",
                 address.c_str());
}

bool Protector::engine_wanted() {
    // While locked, only an engine that is already running is kept, and only without
    // --stop-on-lock; launch_engine starts none without a login.
    return m_planKnown && !m_plan.hostKey.empty() &&
           (m_unlocked || (!m_options.stopOnLock && m_engine.running()));
}

void Protector::forget_ended_engine() {
    // After the engine has ended, what it held is cleared and both peers and routes are marked
    // due, so a new engine gets the key, its peers and its routes from scratch.
    if (!m_engine.running() && (!m_givenKey.empty() || !m_enginePeers.empty())) {
        note("the engine stopped; traffic to the peers is blocked until it is back");
        m_givenKey.clear();
        m_enginePeers.clear();
        m_tunnelled.clear(); // the kernel took them with the interface
        ++m_changes;
        m_enginePeersDue = true;
        m_routesDue = true;
    }
}

void Protector::launch_engine() {
    // What an engine that ended held is forgotten first: the new one holds nothing yet.
    forget_ended_engine();
    std::string why;
    if (!m_engine.running() && engine_wanted() && !m_engine.launch(why)) {
        note(why); // said again, and the engine tried again, by run_engine
    }
}

// ready() is checked apart from running(): a launched engine is started here, its interface raised
// and its port and mark set. An engine that cannot be set up is stopped, so the next step begins
// again. The key is given only while unlocked and when the given name differs from the plan's;
// m_givenKey holds the name the key manager reports having used.
void Protector::run_engine() {
    forget_ended_engine();
    const bool wanted = engine_wanted();
    if (!wanted) {
        if (m_options.stopOnLock && !m_unlocked && m_engine.running()) {
            note("the key manager locked; the engine stops (--stop-on-lock)");
            m_engine.stop();
            m_givenKey.clear();
            m_enginePeers.clear();
            m_tunnelled.clear();
            ++m_changes;
            m_enginePeersDue = true;
            m_routesDue = true;
        }
        return;
    }
    if (!m_engine.ready()) {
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
        m_countersReadAt = {}; // a new engine counts afresh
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
        m_enginePeersDue = true;
        std::fprintf(stderr, "vornd: the engine on %s holds the key %s\n",
                     m_options.interfaceName.c_str(), m_givenKey.c_str());
    }
}

namespace {

// The plan's peers in the order of their public keys, without a copy of them; of peers
// with one key (never two in a sound store), the last in the plan.
std::vector<const PlannedPeer*> by_public_key(const std::vector<PlannedPeer>& peers) {
    // Example: peers A and C with key k1 and B with key k2 sort to A, C, B, which gives C, B.
    std::vector<const PlannedPeer*> sorted;
    sorted.reserve(peers.size());
    for (const PlannedPeer& peer : peers) {
        sorted.push_back(&peer);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const PlannedPeer* a, const PlannedPeer* b) {
        return a->publicKey < b->publicKey;
    });
    std::vector<const PlannedPeer*> unique;
    unique.reserve(sorted.size());
    for (const PlannedPeer* peer : sorted) {
        if (!unique.empty() && unique.back()->publicKey == peer->publicKey) {
            unique.back() = peer;
        } else {
            unique.push_back(peer);
        }
    }
    return unique;
}

} // namespace

// m_enginePeers is walked in its key order beside the sorted plan. Keys the plan lacks are
// removed, a key whose address changed is removed and added again, and new keys are added.
// Example: the engine holds k1 at .7 and k3 at .9, and the plan has k1 at .7, k2 at .8 and k3 at
// .10; gone is k3, added is k2 and k3. Removals come first in the text sent, and m_enginePeers
// changes only after the engine accepts it.
void Protector::set_engine_peers() {
    if (!m_enginePeersDue || !m_engine.running() || m_givenKey.empty()) {
        return;
    }
    // The plan and the engine's peers side by side in key order: only what differs is
    // sent, and only that is copied.
    const std::vector<const PlannedPeer*> wanted = by_public_key(m_plan.peers);
    std::vector<std::string> gone;
    std::vector<const PlannedPeer*> added;
    auto held = m_enginePeers.begin();
    for (const PlannedPeer* peer : wanted) {
        for (; held != m_enginePeers.end() && held->first < peer->publicKey; ++held) {
            gone.push_back(held->first);
        }
        const bool same = held != m_enginePeers.end() && held->first == peer->publicKey;
        if (same && held->second == peer->address) {
            ++held;
            continue;
        }
        if (same) {
            gone.push_back(held->first);
            ++held;
        }
        added.push_back(peer);
    }
    for (; held != m_enginePeers.end(); ++held) {
        gone.push_back(held->first);
    }
    if (gone.empty() && added.empty()) {
        m_enginePeersDue = false;
        return;
    }
    std::string lines;
    for (const std::string& key : gone) {
        lines += "public_key=" + key + "\nremove=true\n";
    }
    const std::string port = std::to_string(m_options.port);
    for (const PlannedPeer* peer : added) {
        lines += "public_key=" + peer->publicKey + "\nendpoint=" + peer->address + ":" + port +
                 "\nreplace_allowed_ips=true\nallowed_ip=" + peer->address + "/32\n";
    }
    std::string why;
    if (!m_engine.set(lines, why)) {
        note(why); // tried again at the next step
        return;
    }
    for (const std::string& key : gone) {
        m_enginePeers.erase(key);
    }
    for (const PlannedPeer* peer : added) {
        m_enginePeers[peer->publicKey] = peer->address;
    }
    m_enginePeersDue = false;
    m_routesDue = true;
}

// wanted holds the engine's peer addresses, and is empty when the engine is not running or holds
// no key, so every tunnel route then goes. A merge of the two sorted lists untunnels what is no
// longer wanted and collects the rest as fresh: tunnelled .7 and .9 against wanted .7 and .8 gives
// fresh .8 and untunnels .9.
void Protector::set_routes() {
    if (!m_routesDue) {
        return;
    }
    // Cleared first; set again below only when a tunnel route failed.
    m_routesDue = false;
    // The addresses routed into the engine, in order, beside those that should be.
    std::vector<const std::string*> wanted;
    if (m_engine.running() && !m_givenKey.empty()) {
        wanted.reserve(m_enginePeers.size());
        for (const auto& [key, address] : m_enginePeers) {
            wanted.push_back(&address);
        }
        std::sort(wanted.begin(), wanted.end(),
                  [](const std::string* a, const std::string* b) { return *a < *b; });
    }
    std::set<std::string> fresh;
    auto want = wanted.begin();
    for (auto it = m_tunnelled.begin(); it != m_tunnelled.end() || want != wanted.end();) {
        if (it == m_tunnelled.end() || (want != wanted.end() && **want < *it)) {
            fresh.insert(fresh.end(), **want);
            ++want;
        } else if (want == wanted.end() || *it < **want) {
            m_routes.untunnel(*it);
            it = m_tunnelled.erase(it);
            ++m_changes;
        } else {
            ++it;
            ++want;
        }
    }
    if (fresh.empty()) {
        return;
    }
    // Protected at last: an unblocked address is guarded again first.
    for (const std::string& address : fresh) {
        // An address for which end_release answers true is queued here, so the guard_routes call
        // below guards it before m_routes.tunnel runs.
        if (m_book.end_release(address)) {
            m_toGuard.insert(address);
        }
    }
    ++m_changes;
    save_book();
    guard_routes();
    const std::set<std::string> tunnelled = m_routes.tunnel(fresh);
    m_tunnelled.insert(tunnelled.begin(), tunnelled.end());
    // One ip refused is tried again at the next step.
    m_routesDue = tunnelled.size() != fresh.size();
    for (const PlannedPeer& peer : m_plan.peers) {
        if (tunnelled.count(peer.address) != 0) {
            std::fprintf(stderr, "vornd: peer %s (%s) is protected\n", peer.name.c_str(),
                         peer.address.c_str());
        }
    }
}

std::string Protector::waiting_reason() {
    // The first reason that holds wins: no host key, then the engine's problem, then a stopped
    // engine.
    if (m_planKnown && m_plan.hostKey.empty()) {
        return "the key manager holds no key of this host";
    }
    if (!m_engineProblem.empty()) {
        return m_engineProblem;
    }
    if (!m_engine.running()) {
        return m_unlocked ? "the engine is not running"
                          : "the engine is not running; waiting for a login";
    }
    return "waiting for the engine";
}

// Example: with a poll of 2, 250 peers give max(2, 2) = 2 s, 1500 give 15 s and 5000 are capped at
// 30 s; with a poll of 10 and 500 peers, 10 s.
std::chrono::seconds Protector::counters_every() const {
    // Reading the engine's counters and writing them out costs with every peer: a second
    // every 100 peers, between the poll's interval and half a minute.
    constexpr std::size_t kPeersPerSecond = 100;
    constexpr std::size_t kLongest = 30;
    return std::chrono::seconds(std::max<std::size_t>(
        m_options.pollSeconds, std::min(kLongest, m_enginePeers.size() / kPeersPerSecond)));
}

// The parts of the status that write_status compares with the last published head, joined by
// newlines; the final 1 or 0 says whether the engine runs.
std::string Protector::status_head() {
    std::string head = m_storeState;
    for (const std::string* part : {&m_engineProblem, &m_givenKey}) {
        head += '\n' + *part;
    }
    head += '\n' + waiting_reason() + (m_engine.running() ? "\n1" : "\n0");
    return head;
}

void Protector::read_counters(bool running) {
    // A stopped engine leaves m_engineState empty. The quiet time follows the current interval: 2
    // s between readings gives 9 s.
    m_engineState.clear();
    if (running) {
        m_engine.get(m_engineState);
    }
    // Quiet past the engine's 5 s between initiations and two readings.
    const std::chrono::seconds between = counters_every();
    m_answers.set_quiet_seconds(5 + 2 * static_cast<long long>(between.count()));
    m_unanswered = m_answers.see(m_engineState, std::time(nullptr));
}

void Protector::write_status(bool stopping) {
    const auto now = std::chrono::steady_clock::now();
    const bool running = m_engine.running();
    const bool countersDue = running && now >= m_countersReadAt + counters_every();
    std::string head = status_head();
    // There is nothing to publish when not stopping, with counters not due, no change counted and
    // the same head. The unanswering lines are still noted again so that step does not drop them
    // from m_logged and print them anew.
    if (!stopping && !countersDue && m_changes == m_statusChanges && head == m_statusHead) {
        for (const std::string& line : m_unanswering) {
            note(line);
        }
        return; // the same again: LiveStatus keeps its time fresh
    }
    // Counters are read when due, and once more after the engine stopped, to clear the state it
    // left.
    if (countersDue || (!running && !m_engineState.empty())) {
        read_counters(running);
        m_countersReadAt = now;
    }
    StatusInput input;
    input.interfaceName = m_options.interfaceName;
    input.storeState = m_storeState;
    input.engineRunning = running;
    input.engineProblem = m_engineProblem;
    input.hostKey = m_givenKey;
    input.waitingReason = stopping ? "vornd stopped" : waiting_reason();
    if (m_stateTrusted) {
        input.unblockDirectory = unblock_directory();
    }
    input.unanswered = m_unanswered;
    // Lent to the status and taken back, not copied: thousands of peers each. Nothing
    // between here and their return reads them where they were.
    input.plan = std::move(m_plan);
    input.tunnelled = std::move(m_tunnelled);
    input.book = std::move(m_book);
    input.engineState = std::move(m_engineState);
    m_unanswering.clear();
    // A peer is said not to answer only when its key is among the unanswered and its address is
    // tunnelled.
    for (const PlannedPeer& peer : input.plan.peers) {
        if (input.unanswered.count(peer.publicKey) != 0 &&
            input.tunnelled.count(peer.address) != 0) {
            m_unanswering.push_back("peer " + peer.name + " (" + peer.address +
                                    ") does not answer: traffic is sent to it and its last "
                                    "handshake is older than 180 s");
        }
    }
    for (const std::string& line : m_unanswering) {
        note(line);
    }
    PacketStatus status = packet_status(input);
    m_plan = std::move(input.plan);
    m_tunnelled = std::move(input.tunnelled);
    m_book = std::move(input.book);
    m_engineState = std::move(input.engineState);
    status.parameters = driver_parameters(m_options);
    if (stopping) {
        status.service = PacketStatus::Service::stopped;
    }
    // On failure m_statusChanges and m_statusHead stay as they were, so the next call publishes
    // again.
    if (auto failed = stopping ? m_status.publish_last(status) : m_status.publish(status)) {
        note(*failed);
        return; // written again at the next step
    }
    m_statusChanges = m_changes;
    m_statusHead = std::move(head);
}

void Protector::step() {
    // Busy for the length of the step, so LiveStatus rewrites the status every second while the
    // step runs, and at the rest rate during the wait.
    m_status.set_busy(true);
    m_thisStep.clear();
    follow_store();
    // The engine sets itself up while the addresses are guarded.
    launch_engine();
    take_unblock_requests();
    guard_routes();
    run_engine();
    set_engine_peers();
    set_routes();
    write_status(false);
    // A problem that went away is logged again should it come back.
    for (auto it = m_logged.begin(); it != m_logged.end();) {
        it = m_thisStep.count(*it) == 0 ? m_logged.erase(it) : std::next(it);
    }
    m_status.set_busy(false);
}

void Protector::stop() {
    // Clears what the engine held, so the last status names no key and no tunnelled address, and
    // publishes it through publish_last.
    m_engine.stop();
    m_tunnelled.clear();
    m_givenKey.clear();
    m_enginePeers.clear();
    m_engineState.clear();
    m_engineProblem = "vornd stopped";
    m_storeState = "vornd stopped";
    write_status(true);
}

} // namespace vorn::packet
