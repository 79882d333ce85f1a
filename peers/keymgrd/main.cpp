// keymgrd: the key manager service behind tolvak32.
//   keymgrd [--socket PATH] --state DIR    serve until SIGTERM or SIGINT
//   keymgrd --state DIR --show             print the stored state, without the password
//   keymgrd --state DIR --forget-damage    forget the notice of confirmed changes missing
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vorn_version.h>

#include "certificate_trust.h"
#include "key_service.h"
#include "key_store.h"
#include "keymgr_wire.h"
#include "listener.h"
#include "secure/process_dumps.h"
#include "secure/trusted_directory.h"
#include "store_setup.h"
#include "store_show.h"
#include "stored_certificates.h"

using namespace vorn::keymgr;

namespace {

// Printed to stderr with status 2 for any bad command line, and to stdout before kHelp for --help.
const char kUsage[] = "usage: keymgrd [--socket PATH] [--connections N] [--idle-lock SECONDS] "
                      "[--trust-dir DIR] --state DIR\n"
                      "       keymgrd --state DIR --show\n"
                      "       keymgrd --state DIR --forget-damage\n"
                      "       keymgrd --help | --version\n";

const char kHelp[] =
    "keymgrd: the PC-VORN key manager. It keeps the host's private keys (X25519, encrypted\n"
    "under a key derived from the password), certificates, peers' public values and their\n"
    "attributes in the SQLite database DIR/keymgr.db, and serves tolvak32's clients on a Unix "
    "socket, each\n"
    "connection on its own, until SIGTERM or SIGINT.\n"
    "\n"
    "  --state DIR        where the state is kept (required); created mode 0700 when\n"
    "                     missing, refused when another user owns it or could write it\n"
    "                     (sticky or not), and so is a DIR/keymgr.db that is a link,\n"
    "                     a FIFO, another user's or writable by others. A state file of\n"
    "                     an earlier version (DIR/keymgr.state) is moved into the\n"
    "                     database at start and kept as DIR/keymgr.state.migrated\n"
    "  --socket PATH      the socket to serve (default: $VORN_KEYMGR_SOCKET, else\n"
    "                     $XDG_RUNTIME_DIR/vorn/keymgr.sock, else the user's own\n"
    "                     ~/.local/share/vorn/run/keymgr.sock)\n"
    "  --connections N    connections served at once (default 256); beyond them a client\n"
    "                     is answered \"busy\" at once\n"
    "  --idle-lock SECONDS  lock again after this long without a request (default 600;\n"
    "                     0: only on request); locking wipes the key material\n"
    "  --trust-dir DIR    anchors trusted beside the system's trust store (certificates\n"
    "                     that are a CA or self-signed) and revocation lists they signed,\n"
    "                     PEM or DER (default: /etc/vorn/trust.d as root, else\n"
    "                     $XDG_CONFIG_HOME/vorn/trust.d, else ~/.config/vorn/trust.d)\n"
    "  --show             print the stored state without the password, and exit\n"
    "  --forget-damage    forget the notice of confirmed changes found missing (once they\n"
    "                     are seen to), so listings stop reporting it; run it while no\n"
    "                     keymgrd serves DIR, and exit\n"
    "  --help, --version  this text; the version\n"
    "\n"
    "Socket activation: started with LISTEN_PID set to its own pid and LISTEN_FDS=1 (as a\n"
    "systemd socket unit does), keymgrd serves the listening Unix socket it is handed as\n"
    "descriptor 3 instead of creating one, and leaves it in place when it stops. Try it\n"
    "with: systemd-socket-activate -l PATH keymgrd --state DIR\n"
    "\n"
    "Changes are confirmed once on disk, and their count is kept beside the database in\n"
    "DIR/keymgr.confirmed. A start that finds fewer changes in the database than were\n"
    "confirmed (its write-ahead log DIR/keymgr.db-wal damaged or lost) says so on standard\n"
    "error and in every listing until --forget-damage; a damaged page of the database is\n"
    "reported in listings and the rest is served.\n"
    "\n"
    "Once it serves, keymgrd prints \"keymgrd: serving PATH\". Exit status: 0 after a\n"
    "stop, 1 when it cannot serve (the reason on standard error), 2 for a bad command line.\n";

// Defaults are taken from ServeOptions and ServiceOptions, so a value is stated in one place only.
struct Options {
    std::string socket;
    std::string state;
    std::string trustDirectory = vorn::x509::default_trust_directory();
    std::size_t connections = ServeOptions{}.maxConnections;
    int idleLock = ServiceOptions{}.idleLockSeconds;
    bool show = false;
    bool forgetDamage = false;
};

// A whole decimal number from 0 to max.
bool number(const char* text, unsigned long max, unsigned long& value) {
    // "-1" and " 5" fail the first-character check, "12x" fails at end, and "65537" against max
    // 65536 fails the bound; an out-of-range text becomes ULONG_MAX and fails it too.
    char* end = nullptr;
    value = std::strtoul(text, &end, 10);
    return *text >= '0' && *text <= '9' && *end == '\0' && value <= max;
}

// An option given twice keeps its last value. An option that needs a value but is the last
// argument falls through to the final else and fails the parse, as does any unknown word.
bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--show") {
            options.show = true;
        } else if (argument == "--forget-damage") {
            options.forgetDamage = true;
        } else if ((argument == "--socket" || argument == "--state") && i + 1 < argc) {
            (argument == "--socket" ? options.socket : options.state) = argv[++i];
        } else if (argument == "--trust-dir" && i + 1 < argc) {
            options.trustDirectory = argv[++i];
        } else if (argument == "--connections" && i + 1 < argc) {
            unsigned long count = 0;
            // Zero connections is refused, since no client could then be served.
            if (!number(argv[++i], 65536, count) || count == 0) {
                return false;
            }
            options.connections = count;
        } else if (argument == "--idle-lock" && i + 1 < argc) {
            unsigned long seconds = 0;
            // At most one week; 0 is allowed and means locking only on request.
            if (!number(argv[++i], 7 * 24 * 3600, seconds)) {
                return false;
            }
            options.idleLock = static_cast<int>(seconds);
        } else {
            return false;
        }
    }
    // The default socket path is worked out only when none was given.
    if (options.socket.empty()) {
        options.socket = default_socket_path();
    }
    // --state is required in every mode.
    return !options.state.empty();
}

int show(const Options& options) {
    struct stat directory {};
    // A missing state directory is reported here, before the store is opened.
    if (::stat(options.state.c_str(), &directory) != 0 || !S_ISDIR(directory.st_mode)) {
        std::fprintf(stderr, "keymgrd: %s: no such state directory\n", options.state.c_str());
        return 1;
    }
    // The database as it is: an earlier state file is moved in by a start, not here.
    KeyStore store(options.state);
    std::string error;
    if (!store.open(error, KeyStore::Use::show)) {
        std::fprintf(stderr, "keymgrd: %s\n", error.c_str());
        return 1;
    }
    if (!show_store(store, stdout)) {
        std::fprintf(stderr, "keymgrd: %s\n", store.failure_text().c_str());
        return 1;
    }
    return 0;
}

int forget_damage(const Options& options) {
    KeyStore store(options.state);
    std::string error;
    if (!store.open(error, KeyStore::Use::show)) {
        std::fprintf(stderr, "keymgrd: %s\n", error.c_str());
        return 1;
    }
    // The notice is dropped inside a transaction; any step that fails rolls the whole of it back.
    if (!store.begin() || !store.forget_damage_notice() || !store.commit()) {
        store.rollback();
        std::fprintf(stderr, "keymgrd: %s\n", store.failure_text().c_str());
        return 1;
    }
    return 0;
}

// The state directory made and checked, and its database opened by both connections; the
// certificates are described anew when an earlier version described them.
bool open_state(KeyStore& writer, KeyStore& reader, std::string& error) {
    // The directory is made and checked before the store opens any file in it, and the reader is
    // opened beside the writer, only once the writer is open.
    const std::string& directory = writer.directory();
    if (!make_directories(directory, error)) {
        return false;
    }
    if (auto why = vorn::secure::untrusted_directory(directory)) {
        error = *why + "; refused";
        return false;
    }
    if (!open_store(writer, error) || !reader.open_beside(writer, error)) {
        return false;
    }
    // A failure here only prints a warning; the start goes on.
    if (!redescribe_stored_certificates(writer)) {
        std::fprintf(stderr,
                     "keymgrd: %s; the certificates keep their earlier descriptions until the "
                     "next start\n",
                     writer.failure_text().c_str());
    }
    return true;
}

int run(const Options& options) {
    // Passwords pass through this process: no core file, and no reading of its memory by
    // other processes of the same user (dumps, ptrace, /proc/PID/mem).
    vorn::secure::refuse_process_dumps();
    // A client that closes early then makes a write fail with EPIPE instead of killing the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigaddset(&stop, SIGINT);
    // Blocked before any thread starts, so every connection thread inherits the mask and these
    // signals reach only serve's signalfd.
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    std::string error;
    std::string path = options.socket;
    // Looked for before the state is touched, so an unusable handed-over socket stops the start
    // without opening the store.
    int listener = activated_listener(path, error);
    if (listener == -2) {
        std::fprintf(stderr, "keymgrd: %s\n", error.c_str());
        return 1;
    }
    ServeOptions serving;
    serving.maxConnections = options.connections;
    // Decided before open_listener replaces listener: a socket created here is removed at stop,
    // and a handed-over one is left in place.
    serving.removeSocket = listener < 0;

    KeyStore writer(options.state);
    KeyStore reader(options.state);
    if (!open_state(writer, reader, error)) {
        std::fprintf(stderr, "keymgrd: %s\n", error.c_str());
        return 1;
    }
    // The socket is created only after the state has opened, so a start that fails on its state
    // leaves no socket behind.
    if (listener < 0) {
        listener = open_listener(path, error);
    }
    if (listener < 0) {
        std::fprintf(stderr, "keymgrd: %s\n", error.c_str());
        return 1;
    }
    ServiceOptions serviceOptions;
    serviceOptions.idleLockSeconds = options.idleLock;
    serviceOptions.trustDirectory = options.trustDirectory;
    // The tests' seam: two key managers show they compute the same shared secret.
    const char* seam = std::getenv("VORN_KEYMGRD_TEST_SEAM");
    // Only the exact value "shared-secret" turns the seam on, and doing so is always announced on
    // stderr.
    serviceOptions.sharedSecretSeam = seam != nullptr && std::strcmp(seam, "shared-secret") == 0;
    if (serviceOptions.sharedSecretSeam) {
        std::fputs("keymgrd: test seam enabled: answers shared-secret requests\n", stderr);
    }
    // reader and writer are moved into the service and must not be used here afterwards.
    KeyService service(std::move(reader), std::move(writer), serviceOptions);
    // Flushed so that a parent reading stdout through a pipe sees the line as soon as the socket
    // exists.
    std::printf("keymgrd: serving %s\n", path.c_str());
    std::fflush(stdout);
    return serve(listener, path, serving, service);
}

} // namespace

int main(int argc, char** argv) {
    // --help and --version count only as the sole argument; mixed with other options they fail the
    // parse and give status 2.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        std::fputs("\n", stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("keymgrd %s\n", VORN_VERSION);
        return 0;
    }
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // libsodium is set up before any mode runs, and its failure gives status 1.
    if (sodium_init() < 0) {
        std::fputs("keymgrd: libsodium failed to initialise\n", stderr);
        return 1;
    }
    // --show and --forget-damage together are a usage error.
    if (options.show && options.forgetDamage) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return options.show           ? show(options)
           : options.forgetDamage ? forget_damage(options)
                                  : run(options);
}
