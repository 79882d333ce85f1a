/*
 * Turns vornd's command line into an Options, and an Options into the named settings the driver
 * module reports. parse_options reads argv once, from left to right. It handles --help, --version
 * and --stop-on-lock on the spot and looks every other option up in a table. Each setter there
 * stores the next argument into options and says whether it is acceptable, and number bounds each
 * numeric one. The zero checks that number cannot make come after the loop, and driver_parameters
 * gives each setting as a signed 32-bit word.
 */
#include "options.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "keymgr_wire.h"

namespace vorn::packet {

// Printed by main for --help; the defaults it states are the initial values of Options, and its
// limits are those parse_options passes to number.
const char kVorndHelp[] =
    "usage: vornd [--interface NAME] [--port N] [--key NAME] [--stop-on-lock]\n"
    "             [--table N] [--mark N] [--priority N] [--poll SECONDS]\n"
    "             [--state DIR] [--status FILE] [--engine PROGRAM] [--syslog-level N]\n"
    "       vornd --help | --version\n"
    "\n"
    "vornd: the PC-VORN packet service. It protects the IPv4 traffic between this host and\n"
    "every peer the key manager names (a peer's public value stored with --address, or a\n"
    "certificate with an X25519 key named by its address) with WireGuard's engine in user\n"
    "space (wireguard-go) on a TUN device. The host's private key goes from the key manager\n"
    "to the engine's control socket directly; vornd never sees it. Applications talk to the\n"
    "peer's own address: policy routing sends it through the engine, and while the engine\n"
    "is not running that address is unreachable, never reached in clear. An address it\n"
    "has guarded stays blocked (removed, untrusted, named twice, waiting for a login)\n"
    "until it is protected or unblocked with vornconfig unblock A.B.C.D.\n"
    "\n"
    "  --interface NAME   the engine's TUN interface (default vorn0)\n"
    "  --port N           the engine's UDP port, the same on every host (default 51820)\n"
    "  --key NAME         this host's key to use, as vornconfig list names it (default:\n"
    "                     the first key in name order)\n"
    "  --stop-on-lock     stop the engine when the key manager locks (default: protection\n"
    "                     goes on until vornd stops, as a running tunnel does)\n"
    "  --table N          the routing table of the peers' routes (default 51820)\n"
    "  --mark N           the firewall mark of the engine's own packets (default 30319)\n"
    "  --priority N       the priority of the routing rule (default 10000)\n"
    "  --poll SECONDS     the longest wait between two steps (default 2, at most 10: a\n"
    "                     status older than 15 s is taken for a stopped vornd); vornd\n"
    "                     learns of the key manager's changes at once, and at each step\n"
    "                     only asks whether anything changed\n"
    "  --state DIR        where the guarded and unblocked addresses are kept (peers), so\n"
    "                     that they are blocked at the next start before the key manager\n"
    "                     is unlocked, and where unblock requests are taken from\n"
    "                     (unblock-requests/) (default /var/lib/vorn/vornd)\n"
    "  --status FILE      the status vornconfig status and the driver module read\n"
    "                     (default /run/vorn/vornd.status)\n"
    "  --engine PROGRAM   the engine (default wireguard-go)\n"
    "  --syslog-level N   the threshold (0-7) the driver module gives the support\n"
    "                     library's syslog client as vorn_syslog_level (default 7)\n"
    "\n"
    "The key manager is the one at $VORN_KEYMGR_SOCKET (else the default socket). vornd\n"
    "needs CAP_NET_ADMIN (root). It runs until SIGTERM or SIGINT and logs to standard\n"
    "error, the engine's errors among its lines behind \"vornd: engine: \". Exit status:\n"
    "0 after a stop, 2 for a bad command line.\n";

namespace {

// strtoul with base 0 takes decimal, 0x hexadecimal and leading-0 octal, so --mark 0x766f and
// --mark 30319 give the same value. The text must start with a digit, be used up whole, not
// overflow unsigned long and not exceed max: for --poll, "10" passes, while "11", "2s" and "-1"
// fail. Zero passes here.
bool number(const char* text, unsigned long max, unsigned& value) {
    char* end = nullptr;
    errno = 0;
    unsigned long parsed = std::strtoul(text, &end, 0);
    // The leading-digit test refuses leading blanks and a sign, which strtoul would otherwise skip
    // or apply.
    if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || parsed > max) {
        return false;
    }
    value = static_cast<unsigned>(parsed);
    return true;
}

} // namespace

Parsed parse_options(int argc, char** argv, Options& options, std::string& why) {
    // Each setter writes into options before its value is judged, so a rejected value may stay
    // there; parse_options then returns bad and main does not run.
    const std::map<std::string, std::function<bool(const char*)>> valued = {
        {"--interface",
         [&](const char* v) {
             options.interfaceName = v;
             return keymgr::valid_interface_name(v);
         }},
        {"--port", [&](const char* v) { return number(v, 65535, options.port); }},
        {"--table", [&](const char* v) { return number(v, 0xfffffffful, options.table); }},
        {"--mark", [&](const char* v) { return number(v, 0xfffffffful, options.mark); }},
        {"--priority", [&](const char* v) { return number(v, 32765, options.priority); }},
        {"--poll", [&](const char* v) { return number(v, 10, options.pollSeconds); }},
        {"--syslog-level", [&](const char* v) { return number(v, 7, options.syslogLevel); }},
        {"--key", [&](const char* v) { return !(options.key = v).empty(); }},
        {"--engine", [&](const char* v) { return !(options.engine = v).empty(); }},
        {"--state", [&](const char* v) { return !(options.stateDir = v).empty(); }},
        {"--status", [&](const char* v) { return !(options.statusFile = v).empty(); }},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Returns at once, so whatever follows is never checked: vornd --help --bogus prints the
        // help, while vornd --bogus --help is bad.
        if (argument == "--help" || argument == "-h") {
            return Parsed::help;
        }
        if (argument == "--version") {
            return Parsed::version;
        }
        if (argument == "--stop-on-lock") {
            options.stopOnLock = true;
            continue;
        }
        auto option = valued.find(argument);
        if (option == valued.end()) {
            why = "unknown option " + argument;
            return Parsed::bad;
        }
        // The value is always the next argument, even one that looks like an option: --port
        // --table fails as a bad value for --port. The ++i below steps over the value.
        if (i + 1 >= argc || !option->second(argv[i + 1])) {
            why = argument + " needs a valid value";
            return Parsed::bad;
        }
        ++i;
    }
    // Checked after the loop because number accepts 0 and no default is 0, so only an explicit 0
    // is refused.
    if (options.table == 0 || options.mark == 0 || options.pollSeconds == 0) {
        why = "--table, --mark and --poll cannot be 0";
        return Parsed::bad;
    }
    return Parsed::run;
}

// Each value is cut to 32 bits and read as signed before it is widened to long: a mark of
// 0x80000000 gives -2147483648, while the default 30319 is unchanged. stop-on-lock is given as 1
// or 0.
std::vector<std::pair<std::string, long>> driver_parameters(const Options& options) {
    // As the 32-bit word the driver writes: a mark above 2^31 reads as negative everywhere.
    const auto word = [](unsigned value) { return static_cast<long>(static_cast<int32_t>(value)); };
    return {{"vorn_syslog_level", word(options.syslogLevel)},
            {"vorn_port", word(options.port)},
            {"vorn_table", word(options.table)},
            {"vorn_mark", word(options.mark)},
            {"vorn_rule_priority", word(options.priority)},
            {"vorn_poll_seconds", word(options.pollSeconds)},
            {"vorn_stop_on_lock", options.stopOnLock ? 1L : 0L}};
}

} // namespace vorn::packet
