#include "menu.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "address_unblock.h"
#include "encoding.h"
#include "entry_cursor.h"
#include "entry_listing.h"
#include "export_file.h"
#include "key_manager_probe.h"
#include "menu_pager.h"
#include "menu_screen.h"
#include "packet_view.h"
#include "peer_move.h"
#include "trust_mark.h"
#include "views/terminal_input.h"
#include "views/terminal_screen.h"
#include "vorn/packet_status.h"
#include "workflow_report.h"
#include "workflows.h"

namespace vornconfig {

namespace {

using vorn::views::TerminalScreen;
using vorn::views::TermKey;

// What the prompt takes: a name space, a node id and a description fit well within it.
constexpr std::size_t kAnswerLimit = 200;

enum class Action {
    log_in,
    password,
    create_key,
    add_key,
    add_certificate,
    show,
    list,
    export_entry,
    remove,
    move,
    lock,
    packet_status,
};

struct Entry {
    char key;
    std::string label;
    Action action;
};

// The key manager as the menu last found it.
KeyManagerState& key_manager() {
    static KeyManagerState state;
    return state;
}

// What choice 2 offers: a first password only where a key manager answers without one.
const char* password_label(const KeyManagerState& state) {
    if (!state.reachable) {
        return "Set or change the password";
    }
    return state.keys == KMK_STATE_NO_PASSWORD ? "Set the password (first use)"
                                               : "Change the password";
}

// The entries as the key manager's state makes them: the password is set or changed,
// whichever it needs.
std::vector<Entry> build_entries(const KeyManagerState& state) {
    return {
        {'1', "Log in to the key manager", Action::log_in},
        {'2', password_label(state), Action::password},
        {'3', "Create a private key (random data from the mouse or the arrow keys)",
         Action::create_key},
        {'4', "Add a private key file", Action::add_key},
        {'5', "Add a certificate or a peer's public value", Action::add_certificate},
        {'6', "Show a key or certificate and change its description", Action::show},
        {'7', "List the stored keys and certificates", Action::list},
        {'8', "Export a certificate or a key's public value (PEM)", Action::export_entry},
        {'9', "Remove a key or certificate", Action::remove},
        {'m', "Change a peer's address", Action::move},
        {'l', "Lock the key manager now", Action::lock},
        {'s', "Show what the packet service protects; unblock an address", Action::packet_status},
    };
}

std::vector<Entry>& entries() {
    static std::vector<Entry> list = build_entries(key_manager());
    return list;
}

// The entry a key chooses, or null.
const Entry* entry_of(char key) {
    for (const Entry& entry : entries()) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

// Asks the key manager afresh; the entries follow, between two choices only (never while
// one of them is under way).
void refresh_key_manager() {
    key_manager() = probe_key_manager();
    entries() = build_entries(key_manager());
}

// One line under the title: what the key manager holds, or that it does not answer.
std::string status_line() {
    const KeyManagerState& state = key_manager();
    if (!state.reachable) {
        return "Key manager: not answering at " + key_manager_socket();
    }
    switch (state.keys) {
    case KMK_STATE_NO_PASSWORD:
        return "Key manager: no password set yet";
    case KMK_STATE_LOCKED:
        return "Key manager: password set, locked (log in to unlock)";
    case KMK_STATE_UNLOCKED:
        return "Key manager: password set, unlocked";
    }
    return "Key manager: password set";
}

// The page: the title, what the key manager holds, the choices, and what the last choice
// gave back (UTF-8).
std::vector<MenuLine> page_lines(const std::string& heading,
                                 const std::vector<std::string>& results) {
    std::vector<MenuLine> lines = {{MenuLine::spacer, 0, ""},
                                   {MenuLine::title, 2, "PC-VORN configuration", true},
                                   {MenuLine::heading, 2, status_line()},
                                   {MenuLine::spacer, 0, ""}};
    for (const Entry& entry : entries()) {
        lines.push_back({MenuLine::entry, 4, std::string(1, entry.key) + "  " + entry.label});
    }
    lines.push_back({MenuLine::entry, 4, "q  Quit (also Escape)"});
    lines.push_back({MenuLine::spacer, 0, ""});
    if (!heading.empty()) {
        lines.push_back({MenuLine::heading, 2, heading, true});
        for (const std::string& line : results) {
            const bool first = &line == &results.front();
            lines.push_back({first ? MenuLine::result : MenuLine::detail, 4, line});
        }
        lines.push_back({MenuLine::spacer, 0, ""});
    }
    return lines;
}

void draw(const std::string& heading, const std::vector<std::string>& results,
          const std::string& prompt, bool cursor = false) {
    show_page(page_lines(heading, results), prompt, cursor);
}

// Results the page cannot show whole are paged through first, every line of them.
void show_in_full(const std::string& heading, std::vector<std::string>& results) {
    if (!page_fits(page_lines(heading, results))) {
        page_through(heading, results);
    }
}

// A line typed at the prompt; false when Escape gave up.
bool ask(const std::string& heading, const std::vector<std::string>& results,
         const std::string& question, std::string& answer) {
    for (;;) {
        draw(heading, results, question + answer, true);
        vorn::views::TermEvent event;
        if (!read_key(event) || event.key == TermKey::escape) {
            return false;
        }
        if (event.key == TermKey::enter) {
            return true;
        }
        if (event.key == TermKey::backspace && !answer.empty()) {
            answer.pop_back();
        } else if (event.key == TermKey::character && event.utf8Length == 0 &&
                   answer.size() < kAnswerLimit) {
            // A name space, an address, a file name: ASCII only.
            answer += event.character;
        }
    }
}

// A yes typed at the prompt (y or yes, any case); Escape is a no.
bool asked_yes(const std::string& heading, const std::vector<std::string>& results,
               const std::string& question) {
    std::string answer;
    if (!ask(heading, results, question + " (yes/no): ", answer)) {
        return false;
    }
    for (char& c : answer) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return answer == "y" || answer == "yes";
}

// A line of a workflow as a sentence: its capital and its full stop.
std::string as_sentence(std::string line) {
    if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') {
        line[0] = static_cast<char>(line[0] - 'a' + 'A');
    }
    if (!line.empty() && line.back() != '.') {
        line += '.';
    }
    return line;
}

// What a workflow gave back, as the menu shows it: its results (name=value), the warnings
// or why it failed, each a sentence, and last the sentence that says what happened.
std::vector<std::string> shown(const WorkflowResult& result, bool dialog) {
    std::vector<std::string> lines;
    for (const auto& [name, value] : result.values) {
        lines.push_back(code_page_in_utf8(name + "=" + value));
    }
    for (const std::string& line : result.lines) {
        lines.push_back(code_page_in_utf8(
            as_sentence((result.status == Status::done ? "warning: " : "") + line)));
    }
    if (const std::string sentence = outcome_sentence(result, dialog); !sentence.empty()) {
        lines.push_back(code_page_in_utf8(sentence));
    }
    if (lines.empty()) {
        lines.emplace_back(result.status == Status::done ? "Done." : "It failed.");
    }
    return lines;
}

std::vector<std::string> failure_lines(const WorkflowResult& result) {
    std::vector<std::string> lines;
    for (const std::string& line : result.lines) {
        lines.push_back(code_page_in_utf8(as_sentence(line)));
    }
    return lines;
}

// The stored entries to choose from by number, fetched a page at a time as the person
// pages on: its number, what it is, its name and description, and a certificate's trust
// ("[!] self-signed").
class EntryChoice {
public:
    bool more(std::vector<std::string>& lines) {
        std::vector<kmi_certificate> page;
        if (!m_cursor.next(page)) {
            return false;
        }
        for (kmi_certificate& entry : page) {
            m_entries.push_back(std::move(entry));
            lines.push_back(line(m_entries.size(), m_entries.back()));
        }
        return !m_cursor.ended();
    }

    const std::vector<kmi_certificate>& entries() const { return m_entries; }
    const EntryCursor& cursor() const { return m_cursor; }
    // Whether the listing failed, with why in results.
    bool failed(std::vector<std::string>& results) const {
        if (m_cursor.outcome().status == Status::done) {
            return false;
        }
        results = failure_lines(m_cursor.outcome());
        return true;
    }

private:
    static std::string line(std::size_t number, const kmi_certificate& entry) {
        const std::string description = attribute_value(entry, "DESCRIPTION");
        const std::string mark = trust_mark_text(trust_mark(entry));
        return std::to_string(number) + "  " + kind_text(entry.kind) + "  " +
               entry_name_text(entry.name) +
               (description.empty() ? "" : "  \"" + code_page_in_utf8(description) + "\"") +
               (mark.empty() ? "" : "  " + mark);
    }

    EntryCursor m_cursor;
    std::vector<kmi_certificate> m_entries;
};

// The entry chooser: null when the person gave up or nothing can be chosen, with why in
// results.
std::optional<kmi_certificate> choose_entry(const std::string& label,
                                            std::vector<std::string>& results) {
    EntryChoice choice;
    std::vector<std::string> lines;
    const MoreLines more = [&choice](std::vector<std::string>& to) { return choice.more(to); };
    if (!fetch_screen(lines, more) && lines.empty()) {
        if (!choice.failed(results)) {
            results = {"No key or certificate is stored."};
        }
        return std::nullopt;
    }
    if (!choice.cursor().ended() || !page_fits(page_lines(label, lines))) {
        page_through(label, lines, more);
    }
    std::string answer;
    if (choice.failed(results) || !ask(label, lines, "Entry: ", answer)) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long number = std::strtoul(answer.c_str(), &end, 10);
    // An entry not fetched yet: fetched on until its number is there.
    for (bool going = !choice.cursor().ended(); going && number > choice.entries().size();) {
        going = choice.more(lines);
    }
    if (choice.failed(results)) {
        return std::nullopt;
    }
    if (answer.empty() || *end != '\0' || number < 1 || number > choice.entries().size()) {
        results = {"No such entry: " + answer};
        return std::nullopt;
    }
    return choice.entries()[number - 1];
}

// Every stored entry as `vornconfig list` prints it, keys first, then certificates, peers'
// public values and entries of attributes only; paged through as it arrives.
std::vector<std::string> list_stored(const std::string& heading) {
    EntryCursor cursor({KMI_KIND_KEY, KMI_KIND_CERTIFICATE, KMI_KIND_PUBLIC, KMI_KIND_ATTRIBUTES});
    const MoreLines more = [&cursor](std::vector<std::string>& lines) {
        std::vector<kmi_certificate> page;
        const bool fetched = cursor.next(page);
        for (const kmi_certificate& entry : page) {
            for (const TextLine& line : entry_listing(entry)) {
                lines.push_back(utf8_line(line));
            }
        }
        if (!fetched && cursor.outcome().status != Status::done) {
            const std::vector<std::string> told = shown(cursor.outcome(), false);
            lines.insert(lines.end(), told.begin(), told.end());
        }
        if (fetched && cursor.ended() && !cursor.damage().empty()) {
            lines.push_back("The key manager reports damage to its store: " + cursor.damage());
        }
        return fetched && !cursor.ended();
    };
    std::vector<std::string> lines;
    if (!fetch_screen(lines, more) && lines.empty()) {
        return {"(nothing is stored)"};
    }
    if (!cursor.ended() || !page_fits(page_lines(heading, lines))) {
        page_through(heading, lines, more);
    }
    return lines;
}

// A private key file (an address it stands for, if it has one) or a certificate (an
// address when it names none), chosen in the dialog.
std::vector<std::string> add(const Library& library, const Entry& entry) {
    const bool key = entry.action == Action::add_key;
    const std::string hint = key ? "The IPv4 address this key stands for (Enter: none, "
                                   "named by its digest)"
                                 : "The IPv4 address, if the certificate names none "
                                   "(Enter: none)";
    std::string answer;
    if (!ask(entry.label, {hint}, "Address: ", answer)) {
        return {};
    }
    AddRequest request;
    request.kind = key ? 0 : 1;
    if (!answer.empty()) {
        vorn_nodeid_t node{};
        if (!parse_ipv4_address(answer, node)) {
            return {"Not an IPv4 address written in full (four numbers from 0 to 255, e.g. "
                    "192.0.2.7): " +
                    answer + ". Nothing was added."};
        }
        request.node = node;
    }
    // What the key manager still needs is asked for here, and the file added again.
    request.ask = [&entry](Need need, AddRequest& again) {
        if (need == Need::replace) {
            again.replace =
                asked_yes(entry.label, {"An entry of that name is stored already."}, "Replace it?");
            return again.replace;
        }
        std::string address;
        vorn_nodeid_t node{};
        if (need != Need::address ||
            !ask(entry.label, {"The key manager needs the IPv4 address this entry stands for."},
                 "Address (Enter: none): ", address) ||
            !parse_ipv4_address(address, node)) {
            return false;
        }
        again.node = node;
        return true;
    };
    return shown(add_file(library, request), true);
}

std::vector<std::string> export_chosen(const Entry& entry) {
    std::vector<std::string> results;
    const std::optional<kmi_certificate> chosen = choose_entry(entry.label, results);
    std::string file;
    if (!chosen || !ask(entry.label, {"The file to write the PEM to"}, "File: ", file) ||
        file.empty()) {
        return results;
    }
    const WorkflowResult exported = export_to_file(chosen->name, file, false);
    if (exported.need != Need::overwrite) {
        return shown(exported, false);
    }
    if (!asked_yes(entry.label, {file + " exists already."}, "Overwrite it?")) {
        return {"Cancelled: nothing was exported; " + file + " is as it was."};
    }
    return shown(export_to_file(chosen->name, file, true), false);
}

std::vector<std::string> remove_chosen(const Entry& entry) {
    std::vector<std::string> results;
    const std::optional<kmi_certificate> chosen = choose_entry(entry.label, results);
    if (!chosen) {
        return results;
    }
    const std::string name = entry_name_text(chosen->name);
    std::string answer;
    if (!ask(entry.label,
             {"Remove " + name + " for good? It cannot be brought back.",
              removal_sentence(chosen->name, UnblockWay::menu)},
             "Type yes to remove: ", answer) ||
        answer != "yes") {
        return {"Cancelled: nothing was removed."};
    }
    WorkflowResult removed = remove_entry(chosen->name);
    if (removed.status == Status::done) {
        removed.summary =
            "Removed " + name + "; " + removal_consequence(chosen->name, UnblockWay::menu) + ".";
    }
    return shown(removed, false);
}

// A peer's public value chosen, then its new address typed (peer_move.h).
std::vector<std::string> move_chosen(const Entry& entry) {
    std::vector<std::string> results;
    const std::optional<kmi_certificate> chosen = choose_entry(entry.label, results);
    if (!chosen) {
        return results;
    }
    const std::string now = peer_address_of(*chosen);
    std::string address;
    if (!ask(entry.label,
             {entry_name_text(chosen->name) + (now.empty() ? "" : " is at " + now + "."),
              "Traffic to the old address stays blocked until unblocked."},
             "New address (Enter: none): ", address) ||
        address.empty()) {
        return {"Nothing was changed."};
    }
    return shown(move_peer(chosen->name, address), false);
}

// The packet service's peers as vornd last wrote them (each shown blocked while vornd does
// not run); first, in one line, why that is not a running service's word when it is not.
// While a running vornd blocks an address, one can be unblocked from here: typed, then
// asked of vornd (address_unblock.h).
std::vector<std::string> packet_status(const Entry& entry) {
    const std::string path = vorn::packet::packet_status_path();
    const vorn::packet::PacketStatus status = vorn::packet::read_packet_status(path);
    std::vector<std::string> lines;
    if (std::string problem = packet_service_problem(status, path); !problem.empty()) {
        lines.push_back(std::move(problem));
    }
    // What vornd wrote is in the code page; the pager draws UTF-8.
    for (const std::string& line : packet_status_lines(status)) {
        lines.push_back(code_page_in_utf8(line));
    }
    if (status.service != vorn::packet::PacketStatus::Service::running ||
        blocked_addresses(status).empty()) {
        return lines;
    }
    show_in_full(entry.label + ":", lines);
    std::vector<std::string> asked = lines;
    asked.emplace_back("Unblocking an address lets its traffic go in clear.");
    std::string address;
    if (!ask(entry.label + ":", asked, "Address to unblock (Enter: none): ", address) ||
        address.empty()) {
        return lines;
    }
    const std::vector<std::string> told = shown(unblock_address(address), false);
    lines.insert(lines.begin(), told.begin(), told.end());
    return lines;
}

// Whether the action's work needs an unlocked key manager.
bool needs_unlocked(Action action) {
    switch (action) {
    case Action::create_key:
    case Action::add_key:
    case Action::add_certificate:
    case Action::show:
    case Action::list:
    case Action::export_entry:
    case Action::remove:
    case Action::move:
        return true;
    case Action::log_in:
    case Action::password:
    case Action::lock:
    case Action::packet_status:
        break;
    }
    return false;
}

// A key manager without a password: offers to set one now. What came of it, or nothing
// when the person said no.
std::optional<std::vector<std::string>> offer_password(const Library& library,
                                                       const std::string& heading) {
    if (!asked_yes(heading, {"The key manager has no password yet."}, "Set one now?")) {
        return std::nullopt;
    }
    return shown(set_password(library, false, false), true);
}

// Before work that needs an unlocked key manager: a locked one offers to log in, one
// without a password to set it. Nothing when the work can go on; else what to show.
std::optional<std::vector<std::string>> unlock_first(const Library& library, const Entry& entry) {
    const KeyManagerState state = probe_key_manager();
    if (!state.reachable || state.keys == KMK_STATE_UNLOCKED) {
        return std::nullopt; // the work says why it cannot be done, or does it
    }
    const std::string heading = entry.label + ":";
    if (state.keys == KMK_STATE_NO_PASSWORD) {
        std::optional<std::vector<std::string>> set = offer_password(library, heading);
        if (!set) {
            return std::vector<std::string>{
                "The key manager has no password yet, so nothing can be stored: nothing was "
                "done."};
        }
        // The first password leaves the key manager unlocked: the work goes on.
        return probe_key_manager().keys == KMK_STATE_UNLOCKED ? std::nullopt : set;
    }
    if (!asked_yes(heading, {"The key manager is locked."}, "Log in now?")) {
        return std::vector<std::string>{"The key manager is locked: nothing was done."};
    }
    const WorkflowResult logged = log_in(library);
    if (logged.status != Status::done) {
        return shown(logged, true);
    }
    return std::nullopt;
}

// A login; while no password is set there is nothing to log in to, and setting one is
// offered instead.
std::vector<std::string> log_in_or_set(const Library& library, const Entry& entry) {
    const WorkflowResult logged = log_in(library);
    if (logged.need != Need::password) {
        return shown(logged, true);
    }
    std::optional<std::vector<std::string>> set = offer_password(library, entry.label + ":");
    return set ? *set : shown(logged, true);
}

// What the entry did, after what it asks; the dialogs draw over the menu meanwhile.
std::vector<std::string> run_action(const Library& library, const Entry& entry) {
    const bool passwordSet = key_manager().reachable && key_manager().keys != KMK_STATE_NO_PASSWORD;
    switch (entry.action) {
    case Action::log_in:
        return log_in_or_set(library, entry);
    case Action::password:
        return shown(set_password(library, passwordSet, false), true);
    case Action::create_key:
        return shown(create_key(library, false), true);
    case Action::add_key:
    case Action::add_certificate:
        return add(library, entry);
    case Action::show: {
        std::vector<std::string> results;
        const std::optional<kmi_certificate> chosen = choose_entry(entry.label, results);
        return chosen ? shown(show_entry(library, *chosen), true) : results;
    }
    case Action::list:
        return list_stored(entry.label + ":");
    case Action::export_entry:
        return export_chosen(entry);
    case Action::remove:
        return remove_chosen(entry);
    case Action::move:
        return move_chosen(entry);
    case Action::lock:
        return shown(lock_key_manager(), false);
    case Action::packet_status:
        return packet_status(entry);
    }
    return {};
}

std::vector<std::string> run_entry(const Library& library, const Entry& entry) {
    if (needs_unlocked(entry.action)) {
        if (std::optional<std::vector<std::string>> refused = unlock_first(library, entry)) {
            return *refused;
        }
    }
    return run_action(library, entry);
}

} // namespace

int run_menu(const Library& library) {
    // The menu holds the terminal's screen from start to end, dialogs included.
    if (!TerminalScreen::open()) {
        std::fputs("vornconfig: the menu needs a terminal\n", stderr);
        return 3;
    }
    std::string heading;
    std::vector<std::string> results;
    for (;;) {
        refresh_key_manager();
        draw(heading, results, "Choose 1-9, m, l or s: ");
        vorn::views::TermEvent event;
        if (!read_key(event) || event.key == TermKey::escape ||
            (event.key == TermKey::character &&
             (event.character == 'q' || event.character == 'Q'))) {
            break;
        }
        if (event.key != TermKey::character) {
            continue;
        }
        const Entry* entry = entry_of(event.character);
        if (!entry) {
            continue;
        }
        heading = entry->label + ":";
        results = run_entry(library, *entry);
        // A listing has been paged through as it arrived.
        if (entry->action != Action::list) {
            show_in_full(heading, results);
        }
    }
    TerminalScreen::close();
    return 0;
}

} // namespace vornconfig
