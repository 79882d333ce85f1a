/*
 * Runs one vornconfig subcommand and builds the interactive menu that picks one. run_command finds
 * the first argument in kCommands and calls its handler. Each handler splits its command line with
 * take_apart, checks names, numbers and addresses, runs one workflow and hands the WorkflowResult
 * to report, which writes each line to out or err. A malformed command line ends as Ending::usage,
 * which exit_code turns into 64. print_menu probes the key manager and keeps the answer in
 * printed_state, and menu_choice reads it for choice 2, so the menu must be printed before a
 * choice is read for that choice to match what was shown.
 */
#include "commands.h"
#include "encoding.h"
#include "status_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include <unistd.h>

#include "address_unblock.h"
#include "entry_listing.h"
#include "export_file.h"
#include "import_command.h"
#include "key_manager_probe.h"
#include "peer_move.h"
#include "verify_command.h"
#include "workflow_report.h"
#include "workflows.h"

namespace vornconfig {

namespace {

void tell(std::FILE* err, const std::string& line) {
    put_text(err, "vornconfig: " + line + "\n");
}

// The status stays 0 because exit_code ignores it for a usage ending and returns 64.
Outcome bad(std::FILE* err, const std::string& usage) {
    tell(err, "usage: vornconfig " + usage);
    return {Ending::usage, 0};
}

// What is wrong with the command line first, then the usage.
Outcome bad(std::FILE* err, const std::string& problem, const std::string& usage) {
    // named_entry leaves problem empty when the line has the wrong shape rather than a malformed
    // value, so only the usage line is printed then.
    if (!problem.empty()) {
        tell(err, problem);
    }
    return bad(err, usage);
}

// How a person gives, on the command line, what refused work lacked.
const char* hint(Need need) {
    switch (need) {
    case Need::log_in:
        return "log in with vornconfig login, then try again";
    case Need::password:
        return "set a password with vornconfig passwd, then try again";
    case Need::address:
        return "give the address with --address A.B.C.D";
    case Need::replace:
        return "--replace replaces it";
    case Need::overwrite:
        return "--force overwrites it";
    case Need::nothing:
        break;
    }
    // Need::nothing and any value outside the switch give nullptr, and report then adds no hint.
    return nullptr;
}

// Prints what a workflow gave back (withResult for those that run a dialog), with how to
// give what a refusal lacked before the closing sentence.
Outcome report(std::FILE* out, std::FILE* err, const WorkflowResult& result, bool withResult) {
    std::vector<ReportLine> lines = report_lines(result, withResult);
    // A hint is added only to a failed result; a cancelled or finished workflow that still names a
    // need prints no hint.
    if (const char* how = hint(result.need); how && result.status == Status::failed) {
        lines.push_back({true, std::string("vornconfig: ") + how});
    }
    for (const ReportLine& line : lines) {
        put_text(line.told ? err : out, line.text + "\n");
    }
    // The workflow's status becomes the exit status through exit_code.
    return {Ending::ran, static_cast<int>(result.status)};
}

// What is wrong with an address given to an option, or "".
std::string address_problem(const std::string& option, const std::string& text,
                            vorn_nodeid_t& node) {
    // On success node holds the parsed address and the problem is empty, which callers test with
    // empty().
    return parse_ipv4_address(text, node)
               ? ""
               : option + " " + text +
                     ": not an IPv4 address written in full (four numbers from 0 to 255, "
                     "e.g. 192.0.2.7)";
}

// A command line taken apart: options with a value, flags, and the rest in order.
struct Arguments {
    // A repeated option keeps every value in order. value() returns the last one, so "--kind 1
    // --kind 0" reads as 0, while show reads every --attr.
    std::map<std::string, std::vector<std::string>> values;
    std::set<std::string> flags;
    std::vector<std::string> positional;

    const std::string* value(const std::string& option) const {
        const auto found = values.find(option);
        // back() is only reached on vectors that take_apart created with a push_back, so they are
        // never empty.
        return found == values.end() ? nullptr : &found->second.back();
    }
};

// False on an option not named in withValue or flags, or one whose value is missing.
bool take_apart(const std::vector<std::string>& arguments, const std::set<std::string>& withValue,
                const std::set<std::string>& flags, Arguments& parsed) {
    // Index 0 is the subcommand name and is skipped.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An option that takes a value consumes the next argument whatever it looks like, so
        // "--out --force" writes to a file named --force and sets no flag.
        if (withValue.count(argument)) {
            if (i + 1 >= arguments.size()) {
                return false;
            }
            parsed.values[argument].push_back(arguments[++i]);
        } else if (flags.count(argument)) {
            parsed.flags.insert(argument);
        } else if (argument.rfind("--", 0) == 0 && argument.size() > 2) {
            return false;
        } else {
            parsed.positional.push_back(argument);
        }
    }
    return true;
}

bool number(const std::string& text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    // The checks require non-empty text, all of it consumed, no range error and a value that fits
    // in 32 bits. That lets callers cast to int safely. strtol skips leading spaces and takes a
    // sign, so " +5" gives 5, while "5 " fails on the trailing space.
    return !text.empty() && *end == '\0' && errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
}

// The entry a command names: "NSID:NODE", or --nsid N with --node NODE, read the same way
// (a dotted address in name space 1, else hex digits with or without dashes). false, with
// what is malformed in problem when something is ("" when the command line is just not one).
bool named_entry(const Arguments& parsed, vorn_name_t& name, std::string& problem) {
    const std::string* nsidText = parsed.value("--nsid");
    const std::string* nodeText = parsed.value("--node");
    // The positional form applies only when neither --nsid nor --node is given.
    if (parsed.positional.size() == 1 && !nsidText && !nodeText) {
        problem = entry_name_problem(parsed.positional[0], name);
        return problem.empty();
    }
    // Mixing both forms, or giving only one of --nsid and --node, returns false with problem
    // empty, so only the usage is shown.
    if (!parsed.positional.empty() || !nsidText || !nodeText) {
        return false;
    }
    long nsid = -1;
    // For example, "--nsid 256" or "--nsid -1" is refused here with a message; "--nsid x" fails
    // inside number().
    if (!number(*nsidText, nsid) || nsid < 0 || nsid > 255) {
        problem = "--nsid " + *nsidText + ": a name space is a number from 0 to 255";
        return false;
    }
    // The name is cleared before its fields are filled, so nothing from an earlier value survives.
    name = vorn_name_t{};
    name.nsid = static_cast<std::uint8_t>(nsid);
    // The node text is read according to the name space just set, so the same NODE can be valid in
    // one name space and not in another.
    problem = node_text_problem(*nodeText, name.nsid, name.node);
    if (!problem.empty()) {
        problem = "--node " + *nodeText + ": " + problem;
    }
    return problem.empty();
}

// One entry: what it is, its name, description and validity, then every attribute.
void print_entry(std::FILE* out, const kmi_certificate& entry) {
    // Pieces marked utf8 are kept text from the key manager and go through print_utf8_text; the
    // rest are code-page text for put_text.
    for (const TextLine& line : entry_listing(entry)) {
        for (const TextPiece& piece : line) {
            if (piece.utf8) {
                print_utf8_text(out, piece.text);
            } else {
                put_text(out, piece.text);
            }
        }
        put_text(out, "\n");
    }
}

// Keys first, then certificates, peers' public values, and entries of attributes only,
// each printed as its page arrives, so a large store starts showing at once. Damage the
// key manager reports, to its store or to entries, is said at the end and fails the list:
// what it printed is what could be read.
Outcome list(std::FILE* out, std::FILE* err) {
    // damage keeps the last non-empty store report across the four kinds, while damaged counts
    // damaged entries across all of them.
    std::string damage;
    std::size_t damaged = 0;
    for (kmi_kind kind :
         {KMI_KIND_KEY, KMI_KIND_CERTIFICATE, KMI_KIND_PUBLIC, KMI_KIND_ATTRIBUTES}) {
        std::string said;
        const WorkflowResult listed = list_kind(
            kind,
            [out, &damaged](const kmi_certificate& entry) {
                print_entry(out, entry);
                damaged += listed_damaged(entry) ? 1 : 0;
            },
            said);
        // A failed kind stops the listing there. Kinds not yet reached are not listed, and what
        // was already printed stays on out.
        if (listed.status != Status::done) {
            return report(out, err, listed, false);
        }
        if (!said.empty()) {
            damage = said;
        }
    }
    // An undamaged listing ends with status 0 and no closing lines.
    if (damage.empty() && damaged == 0) {
        return {Ending::ran, 0};
    }
    // The closing sentences travel in a fresh WorkflowResult so they print through report like any
    // workflow's lines.
    WorkflowResult told;
    if (!damage.empty()) {
        told.lines.push_back("the key manager reports damage to its store: " + damage);
    }
    if (damaged > 0) {
        told.lines.push_back(std::to_string(damaged) +
                             (damaged == 1 ? " entry is" : " entries are") +
                             " listed as DAMAGED: what it holds could not be read whole");
    }
    return report(out, err, told, false);
}

// login takes no arguments at all; anything after it is a usage error.
Outcome login(std::FILE* out, std::FILE* err, const Library& library,
              const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        return bad(err, "login");
    }
    return report(out, err, log_in(library), true);
}

Outcome passwd(std::FILE* out, std::FILE* err, const Library& library,
               const std::vector<std::string>& arguments) {
    Arguments parsed;
    // passwd takes only flags, so any positional word or option with a value is refused.
    if (!take_apart(arguments, {}, {"--change", "--print-passwords"}, parsed) ||
        !parsed.positional.empty()) {
        return bad(err, "passwd [--change] [--print-passwords]");
    }
    return report(out, err,
                  set_password(library, parsed.flags.count("--change") != 0,
                               parsed.flags.count("--print-passwords") != 0),
                  true);
}

Outcome genkey(std::FILE* out, std::FILE* err, const Library& library,
               const std::vector<std::string>& arguments) {
    Arguments parsed;
    // genkey's sole flag is --print-pool; any other argument is a usage error.
    if (!take_apart(arguments, {}, {"--print-pool"}, parsed) || !parsed.positional.empty()) {
        return bad(err, "genkey [--print-pool]");
    }
    return report(out, err, create_key(library, parsed.flags.count("--print-pool") != 0), true);
}

Outcome addkey(std::FILE* out, std::FILE* err, const Library& library,
               const std::vector<std::string>& arguments) {
    const char* usage = "addkey [--kind N] [--address A.B.C.D] [--replace]";
    Arguments parsed;
    if (!take_apart(arguments, {"--kind", "--address"}, {"--replace"}, parsed) ||
        !parsed.positional.empty()) {
        return bad(err, usage);
    }
    AddRequest request;
    // kind 0 is the default when --kind is absent.
    request.kind = 0;
    request.replace = parsed.flags.count("--replace") != 0;
    long kind = 0;
    if (const std::string* text = parsed.value("--kind")) {
        if (!number(*text, kind)) {
            return bad(err, "--kind " + *text + ": not a number", usage);
        }
        // The cast is safe because number() already bounded the value to 32 bits.
        request.kind = static_cast<int>(kind);
    }
    if (const std::string* text = parsed.value("--address")) {
        vorn_nodeid_t node{};
        // The parsed address is stored only when it is well formed; a bad one ends as a usage
        // error and no workflow runs.
        if (std::string problem = address_problem("--address", *text, node); !problem.empty()) {
            return bad(err, problem, usage);
        }
        request.node = node;
    }
    return report(out, err, add_file(library, request), true);
}

Outcome show(std::FILE* out, std::FILE* err, const Library& library,
             const std::vector<std::string>& arguments) {
    const char* usage = "show NSID:NODE [--kind N] | show [--kind N] --nsid N --node NODE "
                        "[--attr NAME=VALUE]...";
    Arguments parsed;
    vorn_name_t name{};
    std::string problem;
    if (!take_apart(arguments, {"--kind", "--nsid", "--node", "--attr"}, {}, parsed) ||
        !named_entry(parsed, name, problem)) {
        return bad(err, problem, usage);
    }
    // -1 marks "--kind not given". show_named receives it as it is, while show_given gets 1 in its
    // place. "--kind -3" passes number(), so show_named receives -3 and show_given receives 1.
    long kind = -1;
    if (const std::string* text = parsed.value("--kind"); text && !number(*text, kind)) {
        return bad(err, "--kind " + *text + ": not a number", usage);
    }
    const auto attributes = parsed.values.find("--attr");
    if (attributes == parsed.values.end()) {
        return report(out, err, show_named(library, name, static_cast<int>(kind)), true);
    }
    std::vector<std::pair<std::string, std::string>> given;
    for (const std::string& pair : attributes->second) {
        const auto equals = pair.find('=');
        // "=x" is refused because the name would be empty. "A=" gives an empty value, and "A=b=c"
        // splits at the first "=" into A and "b=c".
        if (equals == std::string::npos || equals == 0) {
            return bad(err, "--attr " + pair + ": not NAME=VALUE", usage);
        }
        given.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    }
    return report(out, err, show_given(library, name, kind < 0 ? 1 : static_cast<int>(kind), given),
                  true);
}

// The PEM on standard output, or into the file --out names (a file there only with --force).
Outcome export_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    const char* usage = "export NSID:NODE [--out FILE [--force]]";
    Arguments parsed;
    vorn_name_t name{};
    std::string problem;
    if (!take_apart(arguments, {"--out", "--nsid", "--node"}, {"--force"}, parsed) ||
        !named_entry(parsed, name, problem) ||
        (parsed.flags.count("--force") && !parsed.value("--out"))) {
        return bad(err, problem, usage);
    }
    const std::string* file = parsed.value("--out");
    // With --out the workflow writes the file and reports; without it the PEM comes back in pem.
    if (file) {
        return report(out, err, export_to_file(name, *file, parsed.flags.count("--force") != 0),
                      false);
    }
    std::string pem;
    const WorkflowResult exported = export_entry(name, pem);
    // Nothing is printed to out unless the export finished, so a failure never leaves partial PEM
    // on standard output.
    if (exported.status != Status::done) {
        return report(out, err, exported, false);
    }
    // The PEM goes through put_text like every other result, so it is converted to the locale's
    // encoding unless --raw is set.
    put_text(out, pem);
    return {Ending::ran, 0};
}

// On a terminal a removal waits for a typed yes; a script passes --yes.
bool removal_confirmed(std::FILE* err, const vorn_name_t& parsed_name) {
    const std::string name = entry_name_text(parsed_name);
    // When standard input is not a terminal, the removal goes ahead without a question even
    // without --yes.
    if (!isatty(STDIN_FILENO)) {
        return true;
    }
    put_text(err, "Remove " + name + " for good? It cannot be brought back.\n" +
                      removal_sentence(parsed_name) + "\n(yes/no): ");
    std::fflush(err);
    char line[16];
    // Only a line that is exactly "yes" followed by a newline confirms. "Yes", "yes " or end of
    // input refuse, and input longer than the buffer is cut and cannot match.
    return std::fgets(line, sizeof line, stdin) && std::strcmp(line, "yes\n") == 0;
}

Outcome remove_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    Arguments parsed;
    vorn_name_t name{};
    std::string problem;
    if (!take_apart(arguments, {"--nsid", "--node"}, {"--yes"}, parsed) ||
        !named_entry(parsed, name, problem)) {
        return bad(err, problem, "remove NSID:NODE [--yes]");
    }
    // --yes skips the question. A refusal prints on out and exits with the cancelled status, not
    // as an error.
    if (!parsed.flags.count("--yes") && !removal_confirmed(err, name)) {
        put_text(out, "Cancelled: nothing was removed.\n");
        return {Ending::ran, static_cast<int>(Status::cancelled)};
    }
    return report(out, err, remove_entry(name), false);
}

// unblock A.B.C.D: traffic to an address vornd blocks goes in clear from then on.
Outcome unblock_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    if (arguments.size() != 2) {
        return bad(err, "unblock A.B.C.D");
    }
    // The text form is checked here so that a malformed address is a usage error (64) rather than
    // a workflow failure.
    if (!unblock_address_text(arguments[1])) {
        return bad(err,
                   arguments[1] + ": not an IPv4 address written in full (four numbers from 0 "
                                  "to 255, e.g. 192.0.2.7)",
                   "unblock A.B.C.D");
    }
    return report(out, err, unblock_address(arguments[1]), false);
}

// move NSID:NODE A.B.C.D: a peer's public value gets another address; the old one stays
// blocked until unblocked.
Outcome move_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    const char* usage = "move NSID:NODE A.B.C.D";
    // Exactly a name and an address are required. The address text is passed to move_peer
    // unchecked here.
    if (arguments.size() != 3) {
        return bad(err, usage);
    }
    vorn_name_t name{};
    if (std::string problem = entry_name_problem(arguments[1], name); !problem.empty()) {
        return bad(err, problem, usage);
    }
    return report(out, err, move_peer(name, arguments[2]), false);
}

Outcome lock_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) {
        return bad(err, "lock");
    }
    return report(out, err, lock_key_manager(), false);
}

Outcome list_command(std::FILE* out, std::FILE* err, const std::vector<std::string>& arguments) {
    // list accepts no arguments; any extra word gives the usage line.
    return arguments.size() == 1 ? list(out, err) : bad(err, "list");
}

using Command = Outcome (*)(std::FILE*, std::FILE*, const Library&,
                            const std::vector<std::string>&);

// A command that runs no dialog, and so needs no library.
template <Outcome (*Run)(std::FILE*, std::FILE*, const std::vector<std::string>&)>
Outcome without_library(std::FILE* out, std::FILE* err, const Library& /*library*/,
                        const std::vector<std::string>& arguments) {
    // Adapts a handler that takes no library to the Command signature; the library argument is
    // dropped.
    return Run(out, err, arguments);
}

// run_command searches this table in order, and the first name equal to the subcommand wins.
const std::pair<const char*, Command> kCommands[] = {
    {"login", login},
    {"passwd", passwd},
    {"genkey", genkey},
    {"addkey", addkey},
    {"show", show},
    {"list", without_library<list_command>},
    {"export", without_library<export_command>},
    {"remove", without_library<remove_command>},
    {"lock", without_library<lock_command>},
    {"status", without_library<status_command>},
    {"unblock", without_library<unblock_command>},
    {"move", without_library<move_command>},
    {"verify", without_library<verify_command>},
    {"import", without_library<import_command>},
};

} // namespace

void put_text(std::FILE* stream, const std::string& text) {
    print_text(stream, text);
}

int exit_code(const Outcome& outcome) {
    // A usage ending gives 64 whatever status it carries; otherwise the status (0, 1 or 2) is the
    // exit code.
    return outcome.ending == Ending::usage ? 64 : outcome.status;
}

Outcome run_command(const Library& library, const std::vector<std::string>& arguments,
                    std::FILE* out, std::FILE* err) {
    // at() throws std::out_of_range on an empty vector, so callers must pass at least the
    // subcommand name.
    const std::string& command = arguments.at(0);
    for (const auto& [name, run] : kCommands) {
        if (command == name) {
            return run(out, err, library, arguments);
        }
    }
    // An unknown command prints no usage line, only the name, and still exits 64.
    tell(err, "unknown command: " + command);
    return {Ending::usage, 0};
}

namespace {

// Tells on standard error, naming the socket, that the key manager does not answer.
void report_unreachable() {
    tell(stderr, unreachable_text());
}

// The key manager's state when the menu was printed: it decides what choice 2 does.
KeyManagerState& printed_state() {
    // A function-local static shared by print_menu, password_is_set and menu_choice; print_menu
    // overwrites it each time the menu is shown.
    static KeyManagerState state;
    return state;
}

bool password_is_set() {
    // A key manager that did not answer counts as having no password, so choice 2 then offers
    // plain passwd.
    return printed_state().reachable && printed_state().keys != KMK_STATE_NO_PASSWORD;
}

// The stored entries, numbered, then the number read from standard input; the entry's
// command line made by make.
std::vector<std::string> chosen_entry(std::vector<std::string> (*make)(const kmi_certificate&)) {
    std::vector<kmi_certificate> entries;
    const WorkflowResult listed = list_entries(entries);
    // A failed listing is told on standard error, and the empty result means the menu runs
    // nothing.
    if (listed.status != Status::done) {
        for (const std::string& line : listed.lines) {
            tell(stderr, line);
        }
        return {};
    }
    if (entries.empty()) {
        tell(stderr, "no key or certificate is stored");
        return {};
    }
    // Entries are numbered from 1 on screen; the number read back is shifted down by one to index
    // them.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string description = attribute_value(entries[i], "DESCRIPTION");
        put_text(stdout, std::to_string(i + 1) + ") " + kind_text(entries[i].kind) + " " +
                             entry_name_text(entries[i].name) +
                             (description.empty() ? "" : " " + description) + "\n");
    }
    put_text(stdout, "Entry: ");
    std::fflush(stdout);
    char line[32];
    // At end of input a newline closes the "Entry: " prompt line before nothing is returned.
    if (!std::fgets(line, sizeof line, stdin)) {
        put_text(stdout, "\n");
        return {};
    }
    // atol stops at the first non-digit. "abc" gives 0 and is refused, while "2x" is read as 2.
    const long number = std::atol(line);
    if (number < 1 || static_cast<std::size_t>(number) > entries.size()) {
        return {};
    }
    return make(entries[static_cast<std::size_t>(number) - 1]);
}

std::vector<std::string> show_arguments(const kmi_certificate& entry) {
    // Keys are shown with kind 0. Certificates, public values and attribute-only entries all get
    // kind 1.
    return {"show", entry_name_text(entry.name), "--kind", entry.kind == KMI_KIND_KEY ? "0" : "1"};
}

// Asked before it runs: see confirmed().
std::vector<std::string> remove_arguments(const kmi_certificate& entry) {
    // --yes is passed because the menu asks through confirmed() before this runs, so run_command
    // does not ask a second time.
    return {"remove", entry_name_text(entry.name), "--yes"};
}

std::vector<std::string> export_arguments(const kmi_certificate& entry) {
    return {"export", entry_name_text(entry.name)};
}

// A removal goes ahead only on a typed yes.
bool confirmed(const std::vector<std::string>& arguments) {
    // An empty vector means no entry was chosen, so there is nothing to confirm.
    if (arguments.empty()) {
        return false;
    }
    vorn_name_t name{};
    // arguments[1] is the name text made by remove_arguments. The consequence sentence is added
    // only when it parses back into a name.
    const std::string consequence = entry_name_problem(arguments[1], name).empty()
                                        ? " " + removal_sentence(name)
                                        : std::string();
    put_text(stdout, "Remove " + arguments[1] + " for good?" + consequence + " (yes/no): ");
    std::fflush(stdout);
    char line[16];
    // Any line beginning with "yes" goes ahead, unlike the exact match removal_confirmed requires.
    return std::fgets(line, sizeof line, stdin) && std::strncmp(line, "yes", 3) == 0;
}

} // namespace

void print_menu() {
    // The key manager is probed each time the menu is shown, and the result decides the wording
    // and meaning of choice 2.
    printed_state() = probe_key_manager();
    if (!printed_state().reachable) {
        // An unreachable key manager is reported, but the menu is still printed.
        report_unreachable();
    }
    put_text(stdout, std::string("1) login\n2) ") +
                         (password_is_set() ? "passwd --change" : "passwd") +
                         "\n3) genkey\n4) addkey\n5) addkey --kind 1\n"
                         "6) show a stored key or certificate\n7) list\n"
                         "8) export a stored key's public value or a certificate\n"
                         "9) remove a stored key or certificate\n10) lock\nChoice: ");
    std::fflush(stdout);
}

std::vector<std::string> menu_choice(int number) {
    switch (number) {
    case 1:
        return {"login"};
    case 2:
        // Matches the text print_menu showed for choice 2, since both read the same printed_state.
        return password_is_set() ? std::vector<std::string>{"passwd", "--change"}
                                 : std::vector<std::string>{"passwd"};
    case 3:
        return {"genkey"};
    case 4:
        return {"addkey"};
    case 5:
        return {"addkey", "--kind", "1"};
    case 6:
        return chosen_entry(show_arguments);
    case 7:
        return {"list"};
    case 8:
        return chosen_entry(export_arguments);
    case 9: {
        std::vector<std::string> arguments = chosen_entry(remove_arguments);
        // A removal not confirmed yields an empty vector, so nothing runs.
        return confirmed(arguments) ? arguments : std::vector<std::string>{};
    }
    case 10:
        return {"lock"};
    default:
        // An unknown number gives an empty vector.
        return {};
    }
}

} // namespace vornconfig
