// vornboot: the platform's next start. Carries out the pending operations, then the
// renames of WININIT.INI; prints every operation and every failure, one per line.
#include <cstdio>
#include <cstring>

#include <vorn_version.h>

#include "boot.h"

namespace {

// Returned only for an unknown argument, after the usage text; a failed run gives 1, so a script
// can tell a bad call from a bad start.
constexpr int kUsageError = 64; // EX_USAGE

// Printed by --help and, after the complaint, for an unknown argument; the exit statuses it lists
// must stay in step with main.
const char kUsage[] =
    "Usage: vornboot [--dry-run]\n"
    "\n"
    "The platform's next start: carries out, in order, the operations scheduled with\n"
    "MoveFileExA(..., MOVEFILE_DELAY_UNTIL_REBOOT) in $VORN_ROOT/pending-operations, then\n"
    "the [Rename] lines of C:\\WINDOWS\\WININIT.INI (DEST=SRC moves SRC over DEST, NUL=SRC\n"
    "deletes SRC), which then becomes WININIT.BAK. Prints one line per operation:\n"
    "\"moved A -> B\", \"deleted A\" or \"failed: ...: reason\". Progress is recorded on the\n"
    "disk as it goes, so a start that is cut short can simply be run again. A store or\n"
    "WININIT.INI that is a link, a FIFO, another user's or writable by others is refused.\n"
    "\n"
    "Options:\n"
    "  --dry-run   print the lines it would print, each said of the future (\"would\n"
    "              move A -> B\"), and change nothing (no file, no store, no rename)\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 everything was carried out; 1 something failed or could not be\n"
    "read (it is reported); 64 a bad command line.\n";

} // namespace

int main(int argc, char** argv) {
    bool dryRun = false;
    // Arguments are taken left to right, and the first one that decides wins: vornboot --dry-run
    // --help prints the help and exits 0 without running, while vornboot --bogus --help exits 64.
    for (int i = 1; i < argc; ++i) {
        if (vorn_answered_help_or_version(argv[i], "vornboot", kUsage)) {
            return 0;
        }
        if (std::strcmp(argv[i], "--dry-run") == 0) {
            dryRun = true;
            continue;
        }
        std::fprintf(stderr, "vornboot: unknown argument: %s\n\n%s", argv[i], kUsage);
        return kUsageError;
    }
    vorn::boot::Report report(stdout, dryRun);
    // Any nonzero result of run_next_start becomes 1, so the exit status is always 0, 1 or 64.
    return vorn::boot::run_next_start(report) == 0 ? 0 : 1;
}
