// vornconfig: the host configuration program. Loads QMDXSC32 and calls one of its
// exports, then finishes the work with the key manager; exits 0 done, 1 cancelled, 2
// failed (64 for a bad command line, 3 when the library cannot be loaded). Without a
// subcommand it shows a menu on the terminal, or reads one numbered choice where standard
// input is no terminal; on a desktop without a terminal (or with --window) it opens the
// main window.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <vorn_version.h>

#include "commands.h"
#include "encoding.h"
#include "library.h"
#include "menu.h"
#include "secure/process_dumps.h"
#include "window_launch.h"

namespace {

// Returned when the command line or the one typed choice gives nothing usable: an argument the
// code page cannot hold, standard input ending before a line, or a number that picks no command.
constexpr int kUsage = 64;
// Both paths that load the library return this when the load fails. The window path does not: it
// passes the path on and returns whatever run_window gives.
constexpr int kNoLibrary = 3;

// Printed only for --help or -h, and always before kHelpText.
const char* const kUsageText =
    "usage: vornconfig [--raw] login | passwd [--change] [--print-passwords] | genkey "
    "[--print-pool] |\n"
    "       addkey [--kind N] [--address A.B.C.D] [--replace] | list | lock |\n"
    "       show NSID:NODE [--kind N] | show [--kind N] --nsid N --node NODE [--attr N=V]... |\n"
    "       export NSID:NODE [--out FILE [--force]] | remove NSID:NODE [--yes] |\n"
    "       move NSID:NODE A.B.C.D | status [--status FILE] | unblock A.B.C.D |\n"
    "       verify NSID:NODE | --window |\n"
    "       import [--kind N] [--address A.B.C.D] [--description TEXT] [--replace] FILE...\n";

// Only printed. It describes the NSID:NODE names and the subcommand options, but nothing in this
// file checks them; run_command receives them as typed.
const char* const kHelpText =
    "Keeps this host's keys and certificates in the key manager (keymgrd) through QMDXSC32's\n"
    "dialogs. Prints result=N for a dialog (0 done, 1 cancelled, -1 failed), then name=value\n"
    "lines, then one sentence saying what happened (\"The password is set.\", \"Cancelled:\n"
    "nothing was changed.\"); what went wrong goes to standard error (\"warning:\" for work\n"
    "done all the same), with how to give what was missing. Without a subcommand, offers a\n"
    "menu.\n"
    "\n"
    "  login                  log in to the key manager (unlocks it); none before a\n"
    "                         password is set (vornconfig passwd)\n"
    "  passwd [--change]      set the first password, or change it; --print-passwords\n"
    "                         prints them (for scripts)\n"
    "  genkey                 create a private key from random data gathered with the\n"
    "                         mouse (or the arrow keys); prints its name; --print-pool\n"
    "                         prints the random data too\n"
    "  addkey [--kind N]      add a private key file (0, the default) or a certificate or\n"
    "                         a peer's public value (1); --address names the IPv4 address\n"
    "                         when the file names none (a key file without it is named\n"
    "                         by its public value's digest); --replace replaces an entry\n"
    "  list                   the stored keys and certificates, apart\n"
    "  show NSID:NODE         an entry's attributes; its description can be changed\n"
    "  export NSID:NODE       a certificate, or a key's public value, as PEM (--out FILE;\n"
    "                         a file there is kept unless --force)\n"
    "  remove NSID:NODE       delete a stored entry; asks first on a terminal unless --yes;\n"
    "                         traffic to its address stays blocked until unblocked\n"
    "  move NSID:NODE A.B.C.D give a peer's public value a new address (it keeps its\n"
    "                         name, description and other attributes); traffic to the\n"
    "                         old address stays blocked until unblocked; a certificate\n"
    "                         named by its address cannot move\n"
    "  verify NSID:NODE       a stored certificate's chain up to its trust anchor and the\n"
    "                         key manager's verdict (exit 2 when it is not trusted)\n"
    "  lock                   lock the key manager now\n"
    "  status                 what the packet service (vornd) protects: each peer, its\n"
    "                         address, protected or blocked (and why), the last\n"
    "                         handshake, bytes each way, its description (--status FILE:\n"
    "                         another vornd's status file); status 0 all protected, 1\n"
    "                         some blocked, 2 vornd not running, 3 status not readable\n"
    "                         or not trusted\n"
    "  unblock A.B.C.D        let traffic to an address vornd blocks (a removed peer, an\n"
    "                         untrusted certificate) go in clear; asks vornd, as root;\n"
    "                         status 2 when it is not blocked or vornd did not take it\n"
    "  import FILE...         add every file without dialogs, and every certificate of a\n"
    "                         PEM bundle (--kind, --address, --replace as for addkey;\n"
    "                         --description, else the file's name); a line for each one\n"
    "                         refused, progress on a terminal; status 2 if any was\n"
    "                         refused\n"
    "  --raw                  print results as the code page's bytes, not in the\n"
    "                         locale's encoding\n"
    "  --window               the main window: what the key manager holds, every action\n"
    "                         (also without a subcommand on a desktop, with no terminal)\n"
    "  --help, --version      this text; the version\n"
    "\n"
    "An entry is named NSID:NODE, e.g. 1:192.168.1.1 (or 1:c0a80101) or 8: and 32 hex\n"
    "digits, with or without dashes (list prints 8:1f2e-3d4c-..., vornd's status\n"
    "8:1f2e3d4c...: both are taken). A malformed name is named with what is wrong in it.\n"
    "\n"
    "Arguments are read in the locale's encoding and handed on in the code page\n"
    "(VORN_CODEPAGE, 1252 by default); one it cannot hold is a bad command line.\n"
    "\n"
    "Exit status: 0 done, 1 cancelled, 2 failed, 3 QMDXSC32 cannot be loaded, 64 bad\n"
    "command line. See vornconfig(1) and docs/using-keys.md.\n";

} // namespace

// The order matters. Dumps are refused before anything is read. --help, -h and --version return
// before the library is loaded, so they work where it cannot be loaded. --raw is removed before
// the arguments are converted. The window test comes before either library load.
int main(int argc, char** argv) {
    // It will hold typed passwords.
    vorn::secure::refuse_process_dumps();
    // Holds every argument except the program name, so arguments[0] is the first one typed. An
    // empty vector later means the menu.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Only the first position is checked, so "vornconfig list --help" reaches run_command with
    // --help still in it.
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        vornconfig::put_text(stdout, kUsageText);
        vornconfig::put_text(stdout, kHelpText);
        return 0;
    }
    if (!arguments.empty() && arguments[0] == "--version") {
        vornconfig::put_text(stdout, "vornconfig " VORN_VERSION "\n");
        return 0;
    }
    // Removed so that neither the window test nor run_command sees it. Help was tested only before
    // this step, so "--raw --help" reaches run_command with arguments {"--help"}.
    if (!arguments.empty() && arguments[0] == "--raw") {
        vornconfig::print_raw_bytes();
        arguments.erase(arguments.begin());
    }
    // On false, the run ends with kUsage before the library is loaded or a window opens.
    if (!vornconfig::arguments_to_code_page(arguments)) {
        return kUsage;
    }
    // One path serves the window, the menu and the command, and the load-failure message names it.
    const std::string path = vornconfig::Library::default_path();
    // run_window's result becomes the exit status as it is, without passing through exit_code.
    if (vornconfig::wants_window(arguments, isatty(STDIN_FILENO) != 0)) {
        return vornconfig::run_window(path);
    }
    // No arguments at an interactive terminal: the full-screen menu runs, and its own return value
    // (0 on quit) is the exit status.
    if (arguments.empty() && isatty(STDIN_FILENO)) {
        // Each path loads its own Library. This one lives until run_menu returns.
        const vornconfig::Library library(path);
        if (!library.loaded()) {
            vornconfig::put_text(stderr, "vornconfig: cannot load QMDXSC32 (" + path +
                                             "): " + library.error() + "\n");
            return kNoLibrary;
        }
        return vornconfig::run_menu(library);
    }
    // Standard input is not a terminal: one line is read and turned into command arguments, which
    // then take the same path as arguments given on the command line.
    if (arguments.empty()) {
        vornconfig::print_menu();
        // atoi reads only the leading digits, so "7abc" picks 7 and a line with no leading digits
        // gives 0. Anything past the buffer's 32 bytes stays unread.
        char line[32];
        // End of input or a read error before any line: a newline is printed after the menu, and
        // the run counts as a bad command line.
        if (!std::fgets(line, sizeof line, stdin)) {
            vornconfig::put_text(stdout, "\n");
            return kUsage;
        }
        arguments = vornconfig::menu_choice(std::atoi(line));
        // An empty result means the number matched no choice.
        if (arguments.empty()) {
            vornconfig::put_text(stderr, "vornconfig: nothing chosen\n");
            return kUsage;
        }
    }
    // Reached with arguments either from the command line or from menu_choice.
    const vornconfig::Library library(path);
    if (!library.loaded()) {
        vornconfig::put_text(stderr, "vornconfig: cannot load QMDXSC32 (" + path +
                                         "): " + library.error() + "\n");
        return kNoLibrary;
    }
    // Only run_command's result is mapped through exit_code. Load failures and bad arguments
    // return their constants directly.
    return vornconfig::exit_code(vornconfig::run_command(library, arguments));
}
