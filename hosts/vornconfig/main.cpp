// vornconfig: the host configuration program. Loads QMDXSC32 and calls one of its
// exports; exits 0, 1 or 2 for the results 0, 1 and -1 (64 for a bad command line,
// 3 when the library cannot be loaded). Without a subcommand it shows a menu on the
// terminal, or reads one numbered choice where standard input is no terminal; on a
// desktop without a terminal (or with --window) it opens the main window.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <vorn_version.h>

#include "commands.h"
#include "library.h"
#include "menu.h"
#include "window_launch.h"

namespace {

constexpr int kUsage = 64;
constexpr int kNoLibrary = 3;

const char* const kUsageText =
    "usage: vornconfig login | passwd [--change] | genkey | addkey [--kind N] | list |\n"
    "       show --kind N --nsid N --node HEX [--attr NAME=VALUE]... | --window\n";

const char* const kHelpText =
    "Runs one of QMDXSC32's dialogs and prints its results (result=N, then name=value\n"
    "lines); without a subcommand, offers them as a menu.\n"
    "\n"
    "  login                    log in to the key manager\n"
    "  passwd [--change]        set the key manager password (--change: change it)\n"
    "  genkey                   create a private key's description and random data\n"
    "  addkey [--kind N]        choose a private key (0) or certificate (other N) file\n"
    "  list                     list the key manager's certificates\n"
    "  show --kind N --nsid N --node HEX [--attr NAME=VALUE]...\n"
    "                           show a certificate's attributes, change its description\n"
    "  --window                 the main window: what the key manager holds, every action\n"
    "                           (also without a subcommand on a desktop, with no terminal)\n"
    "  --help, --version        this text; the version\n"
    "\n"
    "Exit status: 0 confirmed, 1 cancelled, 2 failed, 3 QMDXSC32 cannot be loaded,\n"
    "64 bad command line. See vornconfig(1).\n";

} // namespace

int main(int argc, char** argv) {
    vornconfig::no_core_files();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::fputs(kUsageText, stdout);
        std::fputs(kHelpText, stdout);
        return 0;
    }
    if (!arguments.empty() && arguments[0] == "--version") {
        std::puts("vornconfig " VORN_VERSION);
        return 0;
    }
    const std::string path = vornconfig::Library::default_path();
    if (vornconfig::wants_window(arguments, isatty(STDIN_FILENO) != 0)) {
        return vornconfig::run_window(path);
    }
    if (arguments.empty() && isatty(STDIN_FILENO)) {
        const vornconfig::Library library(path);
        if (!library.loaded()) {
            std::fprintf(stderr, "vornconfig: cannot load QMDXSC32 (%s): %s\n", path.c_str(),
                         library.error().c_str());
            return kNoLibrary;
        }
        return vornconfig::run_menu(library);
    }
    if (arguments.empty()) {
        vornconfig::print_menu();
        char line[32];
        if (!std::fgets(line, sizeof line, stdin)) {
            std::fputs("\n", stdout);
            return kUsage;
        }
        arguments = vornconfig::menu_choice(std::atoi(line));
        if (arguments.empty()) {
            std::fputs("vornconfig: no such choice\n", stderr);
            return kUsage;
        }
    }
    const vornconfig::Library library(path);
    if (!library.loaded()) {
        std::fprintf(stderr, "vornconfig: cannot load QMDXSC32 (%s): %s\n", path.c_str(),
                     library.error().c_str());
        return kNoLibrary;
    }
    return vornconfig::exit_code(vornconfig::run_command(library, arguments));
}
