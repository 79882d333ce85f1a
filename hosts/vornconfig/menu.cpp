#include "menu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "encoding.h"
#include "menu_pager.h"
#include "menu_screen.h"
#include "tolvak32.h"
#include "trust_mark.h"
#include "views/terminal_input.h"
#include "views/terminal_screen.h"
#include "vorn/tables.h"
#include "workflows.h"

namespace vornconfig {

namespace {

using vorn::views::TerminalScreen;
using vorn::views::TermKey;

// What the prompt takes: a name space, a node id and a description fit well within it.
constexpr std::size_t kAnswerLimit = 200;

// What an entry asks before it runs its command.
enum class Asks {
    nothing,
    address,          // the address a key file stands for, if it has one
    optional_address, // the address, when the certificate names none
    entry_to_show,
    entry_to_export,
    entry_to_remove,
};

struct Entry {
    char key;
    std::string label;
    std::vector<std::string> arguments;
    Asks asks = Asks::nothing;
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
        {'3', "Create a private key (random data from the mouse or the arrow keys)", {"genkey"}},
        {'4', "Add a private key file", {"addkey", "--kind", "0"}, Asks::address},
        {'5',
         "Add a certificate or a peer's public value",
         {"addkey", "--kind", "1"},
         Asks::optional_address},
        {'6',
         "Show a key or certificate and change its description",
         {"show"},
         Asks::entry_to_show},
        {'7', "List the stored keys and certificates", {"list"}},
        {'8',
         "Export a certificate or a key's public value (PEM)",
         {"export"},
         Asks::entry_to_export},
        {'9', "Remove a key or certificate", {"remove"}, Asks::entry_to_remove},
        {'l', "Lock the key manager now", {"lock"}},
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

// The page: the title, what the key manager holds, the choices, and what the last dialog
// gave back.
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
            lines.push_back({first ? MenuLine::result : MenuLine::detail, 4, shown_line(line)});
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
void show_in_full(const std::string& heading, const std::vector<std::string>& results) {
    if (page_fits(page_lines(heading, results))) {
        return;
    }
    std::vector<std::string> shown;
    std::transform(results.begin(), results.end(), std::back_inserter(shown), shown_line);
    page_through(heading, shown);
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

// One line per stored entry: its number, what it is, its name and description, and a
// certificate's trust ("[!] self-signed"), in the code page the menu draws.
std::vector<std::string> entry_lines(const std::vector<kmi_certificate>& entries) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const kmi_certificate& entry = entries[i];
        const std::string description = attribute_value(entry, "DESCRIPTION");
        const std::string mark = trust_mark_text(trust_mark(entry));
        lines.push_back(std::to_string(i + 1) + "  " + kind_text(entry.kind) + "  " +
                        entry_name_text(entry.name) +
                        (description.empty() ? "" : "  \"" + description + "\"") +
                        (mark.empty() ? "" : "  " + utf8_in_code_page(mark)));
    }
    return lines;
}

// The entry chooser: the stored entries to pick by number; null when the person gave up or
// nothing can be chosen, with why in results.
std::optional<kmi_certificate> choose_entry(const std::string& label,
                                            std::vector<std::string>& results) {
    std::vector<kmi_certificate> entries;
    const WorkflowResult listed = list_entries(entries);
    if (listed.status != Status::done) {
        results = listed.lines;
        return std::nullopt;
    }
    if (entries.empty()) {
        results = {"No key or certificate is stored."};
        return std::nullopt;
    }
    std::string answer;
    show_in_full(label, entry_lines(entries));
    if (!ask(label, entry_lines(entries), "Entry: ", answer)) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long number = std::strtoul(answer.c_str(), &end, 10);
    if (answer.empty() || *end != '\0' || number < 1 || number > entries.size()) {
        results = {"No such entry: " + answer};
        return std::nullopt;
    }
    return entries[number - 1];
}

// The command line an entry runs, after what it asks; empty when the person gave up.
std::vector<std::string> completed_arguments(const Entry& entry,
                                             std::vector<std::string>& results) {
    std::vector<std::string> arguments = entry.arguments;
    std::string answer;
    switch (entry.asks) {
    case Asks::nothing:
        return arguments;
    case Asks::address:
    case Asks::optional_address: {
        const bool forKey = entry.asks == Asks::address;
        const std::string hint = forKey ? "The IPv4 address this key stands for (Enter: none, "
                                          "named by its digest)"
                                        : "The IPv4 address, if the certificate names none "
                                          "(Enter: none)";
        if (!ask(entry.label, {hint}, "Address: ", answer)) {
            return {};
        }
        if (!answer.empty()) {
            arguments.insert(arguments.end(), {"--address", answer});
        }
        return arguments;
    }
    case Asks::entry_to_show:
    case Asks::entry_to_export:
    case Asks::entry_to_remove:
        break;
    }
    const std::optional<kmi_certificate> chosen = choose_entry(entry.label, results);
    if (!chosen) {
        return {};
    }
    if (entry.asks == Asks::entry_to_show) {
        return show_arguments(*chosen);
    }
    const std::string name = entry_name_text(chosen->name);
    arguments.push_back(name);
    if (entry.asks == Asks::entry_to_export) {
        if (!ask(entry.label, {"The file to write the PEM to"}, "File: ", answer) ||
            answer.empty()) {
            return {};
        }
        arguments.insert(arguments.end(), {"--out", answer});
        return arguments;
    }
    if (!ask(entry.label, {"Remove " + name + " for good? It cannot be brought back."},
             "Type yes to remove: ", answer) ||
        answer != "yes") {
        results = {"Nothing was removed."};
        return {};
    }
    arguments.emplace_back("--yes"); // asked above
    return arguments;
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
    // The dialog's view holds the same screen meanwhile and draws over the menu. The lines
    // stay code-page text: the menu's screen draws them as such.
    const Outcome outcome = [&] {
        const RawOutput raw;
        return run_command(library, arguments, out, out);
    }();
    std::fclose(out);
    const std::string_view printed(text, size);
    for (std::size_t start = 0; start < printed.size();) {
        std::size_t end = printed.find('\n', start);
        if (end == std::string_view::npos) {
            end = printed.size();
        }
        lines.emplace_back(printed.substr(start, end - start));
        start = end + 1;
    }
    std::free(text);
    const std::string& command = arguments.at(0);
    // The certificate dialog gives 0 however it ends: it was closed, not confirmed.
    if (command == "show" && !lines.empty() && lines[0] == "result=0") {
        lines[0] = "result=0 (closed)";
    }
    if (command == "list" && outcome.status == 0 && lines.empty()) {
        lines.emplace_back("(nothing is stored)");
    } else if (lines.empty()) {
        lines.emplace_back(outcome.status == 0 ? "(done)" : "(nothing was returned)");
    }
    return lines;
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
        draw(heading, results, "Choose 1-9 or l: ");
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
        results.clear();
        const std::vector<std::string> arguments = completed_arguments(*entry, results);
        if (!arguments.empty()) {
            results = run_entry(library, arguments);
            show_in_full(heading, results);
        }
    }
    TerminalScreen::close();
    return 0;
}

} // namespace vornconfig
