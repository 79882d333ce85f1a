#include "menu.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "menu_screen.h"
#include "tolvak32.h"
#include "views/terminal_input.h"
#include "views/terminal_screen.h"
#include "vorn/tables.h"

namespace vornconfig {

namespace {

using vorn::views::TerminalScreen;
using vorn::views::TermKey;

// What the prompt takes: a name space, a node id and a description fit well within it.
constexpr std::size_t kAnswerLimit = 200;

struct Entry {
    char key;
    std::string label;
    std::vector<std::string> arguments; // empty: asks for the certificate first
};

// The key manager as the menu last found it.
KeyManagerState& key_manager() {
    static KeyManagerState state;
    return state;
}

// The entries as the key manager's state makes them: the password is set or changed,
// whichever it needs.
std::vector<Entry> build_entries(const KeyManagerState& state) {
    const bool passwordSet = state.reachable && state.keys != KMK_STATE_NO_PASSWORD;
    return {
        {'1', "Log in to the key manager", {"login"}},
        passwordSet ? Entry{'2', "Change the password", {"passwd", "--change"}}
                    : Entry{'2', "Set the password (first use)", {"passwd"}},
        {'3', "Create a private key (random data from the mouse)", {"genkey"}},
        {'4', "Add a private key file", {"addkey"}},
        {'5', "Add a certificate file", {"addkey", "--kind", "1"}},
        {'6', "Show a certificate and change its description", {}},
        {'7', "List the stored certificates", {"list"}},
    };
}

std::vector<Entry>& current_entries() {
    static std::vector<Entry> list = build_entries(key_manager());
    return list;
}

const std::vector<Entry>& entries() {
    return current_entries();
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
    current_entries() = build_entries(key_manager());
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

// A result line as the menu shows it: passwords are never put on the screen, and the
// random pool only in part.
std::string shown_line(const std::string& line) {
    const auto equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    if (name == "new_password" || name == "old_password") {
        return name + "=(" + std::to_string(value.size()) + " characters, not shown)";
    }
    if (name == "pool" && value.size() > 32) {
        return name + "=" + value.substr(0, 32) + "... (" + std::to_string(value.size()) +
               " characters)";
    }
    if (name == "result" && value.find(' ') == std::string::npos) {
        return line + (value == "0" ? " (confirmed)" : value == "1" ? " (cancelled)" : " (failed)");
    }
    return line;
}

// The page: the title, what the key manager holds, the choices, what the last dialog gave
// back, and the prompt.
void draw(const std::string& heading, const std::vector<std::string>& results,
          const std::string& prompt, bool cursor = false) {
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
            lines.push_back({first ? MenuLine::result : MenuLine::detail, 4, shown_line(line)});
        }
        lines.push_back({MenuLine::spacer, 0, ""});
    }
    show_page(lines, prompt, cursor);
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
            // A name space and a hexadecimal node identifier: ASCII only.
            answer += event.character;
        }
    }
}

// "NSID NODE" as the show subcommand's arguments; the dialog shows what is stored.
std::vector<std::string> typed_certificate(const std::string& answer) {
    std::istringstream words(answer);
    std::string nsid;
    std::string node;
    words >> nsid >> node;
    return {"show", "--kind", "1", "--nsid", nsid, "--node", node};
}

// One line per stored certificate: its number, node identifier, name space and
// description.
std::vector<std::string> certificate_lines(const std::vector<kmi_certificate>& certificates) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < certificates.size(); ++i) {
        const kmi_certificate& certificate = certificates[i];
        const char* space = vorn_nsid_name(certificate.name.nsid);
        std::string description = attribute_value(certificate, "DESCRIPTION");
        lines.push_back(std::to_string(i + 1) + "  " + node_text(certificate.name) + ":  " +
                        (space ? space : "") +
                        (description.empty() ? "" : "  \"" + description + "\""));
    }
    return lines;
}

// The certificate chooser: the stored certificates to pick by number, or n to name
// another one; empty arguments when the person gave up, with why in results.
std::vector<std::string> choose_certificate(const std::string& label,
                                            std::vector<std::string>& results) {
    std::vector<kmi_certificate> certificates;
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    const kmi_err listed = client.certList(certificates);
    if (listed == KMI_ERR_LOCKED) {
        results = {"The key manager is locked: log in first (1), then choose a certificate."};
        return {};
    }
    if (listed != KMI_OK) {
        results = {"The key manager does not answer at " + key_manager_socket() + "."};
        return {};
    }
    std::vector<std::string> lines = certificate_lines(certificates);
    lines.emplace_back("n  another certificate (name space and node id)");
    std::string answer;
    if (!ask(label, lines, "Certificate: ", answer)) {
        return {};
    }
    char* end = nullptr;
    const unsigned long number = std::strtoul(answer.c_str(), &end, 10);
    if (!answer.empty() && *end == '\0' && number >= 1 && number <= certificates.size()) {
        return show_arguments(certificates[number - 1]);
    }
    if (answer != "n" && answer != "N") {
        results = {"No such certificate: " + answer};
        return {};
    }
    std::string typed = "1 c0a80101";
    if (!ask(label, {"Name space (0-11) and node id in hex"}, "Certificate: ", typed)) {
        return {};
    }
    return typed_certificate(typed);
}

// Runs one subcommand with the terminal handed to its dialog; the lines it printed.
std::vector<std::string> run_entry(const Library& library,
                                   const std::vector<std::string>& arguments) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    std::vector<std::string> lines;
    if (!out) {
        lines.emplace_back("vornconfig: out of memory");
        return lines;
    }
    // The dialog's view holds the same screen meanwhile and draws over the menu.
    const Outcome outcome = run_command(library, arguments, out);
    std::fclose(out);
    std::istringstream stream(std::string(text, size));
    std::free(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    // The certificate dialog gives 0 however it ends: it was closed, not confirmed.
    if (arguments.at(0) == "show" && !lines.empty() && lines[0] == "result=0") {
        lines[0] = "result=0 (closed)";
    }
    if (outcome.ending == Ending::listed && lines.empty()) {
        lines.emplace_back("(no certificate is stored)");
    } else if (outcome.ending == Ending::no_service) {
        lines.emplace_back(key_manager().reachable ? "The key manager is locked: log in first (1)."
                                                   : "The key manager does not answer at " +
                                                         key_manager_socket() + ".");
    }
    if (lines.empty()) {
        lines.emplace_back("(nothing was returned)");
    }
    // The dialog's own messages cannot tell a stopped key manager from a wrong password.
    const std::string& command = arguments.at(0);
    if (outcome.ending == Ending::ran && !key_manager().reachable &&
        (command == "login" || command == "passwd" || command == "show")) {
        lines.push_back("The key manager does not answer at " + key_manager_socket() + ".");
    }
    return lines;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): the menu's own read loop, until it shares one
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
        draw(heading, results, "Choose 1-7: ");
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
        std::vector<std::string> arguments = entry->arguments;
        heading = entry->label + ":";
        if (arguments.empty()) {
            results.clear();
            arguments = choose_certificate(entry->label, results);
            if (arguments.empty()) {
                continue;
            }
        }
        results = run_entry(library, arguments);
    }
    TerminalScreen::close();
    return 0;
}

} // namespace vornconfig
