// The key store at scale. Each figure sets a store of 100,000 entries (ours) beside one of
// ten (floor), or beside GnuTLS and SQLite alone:
//   add a certificate        one entryAdd, wall-clock
//   list, first line         `vornconfig list` until its first line, wall-clock
//   verify one               `vornconfig verify` of one certificate, to its end, wall-clock
//   keymgrd RSS              keymgrd's peak resident memory during a full certList
//   import 10,000            `vornconfig import` of a bundle beside the floor program
//   list, whole              `vornconfig list` to its end in stores of 10,000 and 100,000
//                            beside sqlite3 reading the same entries and attributes,
//                            wall-clock (`bench_keystore KEYMGRD VORNCONFIG listing`)
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gnutls/gnutls.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench.h"
#include "bench_keymgrd.h"
#include "certificates.h"
#include "floor_import.h"
#include "key_crypto.h"
#include "key_store.h"
#include "tolvak32.h"

namespace {

using vorn::keymgr::Entry;
using vorn::keymgr::KeyStore;
using vorn::keymgr::SecretBuffer;

constexpr int kLarge = 100000;
constexpr int kSmall = 10;
constexpr int kImported = 10000;

// count certificate entries written straight into the key manager's database, sealed
// under its data key as keymgrd seals them, in one transaction.
bool fill(const bench::Keymgrd& service, int count, const std::string& der) {
    KeyStore store(service.root() + "/state");
    std::string error;
    SecretBuffer key(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    if (!store.open(error) || !vorn::keymgr::unwrap_data_key(store.wrapped_key(), "bench", key) ||
        !store.begin()) {
        std::fprintf(stderr, "bench_keystore: cannot fill the store: %s\n", error.c_str());
        return false;
    }
    for (int i = 0; i < count; ++i) {
        Entry entry;
        entry.nsid = KMI_NSID_ADDRESS;
        entry.node = {11, static_cast<char>(i >> 16), static_cast<char>(i >> 8),
                      static_cast<char>(i)};
        entry.kind = KMI_KIND_CERTIFICATE;
        entry.data = der;
        entry.attributes = {{"DESCRIPTION", "peer " + std::to_string(i)},
                            {"SUBJECT", "CN=bench peer 1"},
                            {"ISSUER", "CN=bench peer 1"},
                            {"SERIAL", "01"},
                            {"NOT BEFORE", "2026-12-13 00:00:00 UTC"},
                            {"NOT AFTER", "2027-12-13 00:00:00 UTC"},
                            {"KEY ALGORITHM", "ECDSA"},
                            {"KEY SIZE", "256"},
                            {"SIGNATURE", "ECDSA-SHA256"}};
        if (!vorn::keymgr::seal_entry(key, entry, nullptr, 0) || !store.put(entry)) {
            return false;
        }
    }
    return store.commit();
}

double add_certificate(const bench::Keymgrd& service, const std::string& der, int round) {
    service.use();
    kmi_addition addition;
    addition.data = der;
    addition.nsid = KMI_NSID_ADDRESS;
    addition.nodeGiven = true;
    addition.node.length = 4;
    const unsigned char node[4] = {12, 0, static_cast<unsigned char>(round), 1};
    std::memcpy(addition.node.bytes, node, 4);
    addition.description = "added";
    kmi_added added;
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    const double start = bench::now_ns();
    const kmi_err result = client.entryAdd(addition, added);
    const double taken = bench::now_ns() - start;
    return result == KMI_OK ? taken : 0;
}

// Runs argv with standard output into a pipe; the time until its first line, or until it
// ends when whole is set. Stopped (by its pid) once measured.
double until_output(const std::vector<std::string>& argv, bool whole) {
    int out[2];
    if (::pipe(out) != 0) {
        return 0;
    }
    const double start = bench::now_ns();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(out[0], chunk, sizeof chunk)) > 0 &&
           (whole || std::memchr(chunk, '\n', static_cast<std::size_t>(got)) == nullptr)) {
    }
    const double taken = bench::now_ns() - start;
    ::close(out[0]);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return taken;
}

long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// The CPU time (user and system) a process has taken, in seconds.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis: state is the first, utime the 12th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 1; index <= 13 && fields >> field; ++index) {
        if (index >= 12) {
            ticks += std::atof(field.c_str());
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// keymgrd's CPU time for a full listing of the large store when the verdicts it kept at the
// first listing still hold, beside that first one (firstCpu), which judged every certificate.
void listing_again(const bench::Keymgrd& large, double firstCpu) {
    large.use();
    bench::Figure figure;
    kmi_osT_ os{{-1, 0, 0}};
    std::vector<kmi_certificate> entries;
    keymgr_cli client(20, os);
    const double before = cpu_seconds(large.pid());
    if (client.certList(entries) != KMI_OK || entries.size() < kLarge) {
        bench::skipped("full listing again", "the listing failed");
        return;
    }
    figure.ours.push_back(cpu_seconds(large.pid()) - before);
    figure.floor.push_back(firstCpu);
    bench::report("keymgrd CPU for a full listing of 100,000 again (floor: the first, judging "
                  "every certificate)",
                  figure, "s", 1);
}

// keymgrd's resident memory before the first full listing of the large store, and its peak
// during; returns keymgrd's CPU time for that listing.
double resident_during_list(const bench::Keymgrd& large) {
    large.use();
    bench::Figure figure;
    figure.floor.push_back(static_cast<double>(resident_kib(large.pid())));
    std::atomic<bool> listing{true};
    long peak = 0;
    std::thread sampler([&] {
        while (listing) {
            peak = std::max(peak, resident_kib(large.pid()));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<kmi_certificate> entries;
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    const double cpuBefore = cpu_seconds(large.pid());
    const kmi_err listed = client.certList(entries);
    const double cpu = cpu_seconds(large.pid()) - cpuBefore;
    listing = false;
    sampler.join();
    figure.ours.push_back(static_cast<double>(peak));
    if (listed != KMI_OK || entries.size() < kLarge) {
        bench::skipped("keymgrd RSS", "the listing failed");
        return 0;
    }
    bench::report("keymgrd peak RSS listing 100,000 (floor: before the listing)", figure, "MiB",
                  1024);
    return cpu;
}

// The import beside its floor, in rounds of a fresh key manager each.
void import_beside_floor(const char* keymgrd, const char* vornconfig) {
    const std::string bundle = bench::certificate_bundle(kImported);
    bench::Figure importing;
    for (int round = 0; round < 5; ++round) {
        const bench::Keymgrd fresh(keymgrd, "keystore-import");
        const std::string file = fresh.root() + "/bundle.pem";
        std::ofstream(file) << bundle;
        fresh.use();
        importing.ours.push_back(until_output({vornconfig, "import", file}, true));
        // The import sends 64 certificates a request, 4 requests in flight, and keymgrd
        // writes those that meet in one transaction: the floor takes the most that can meet.
        importing.floor.push_back(bench::floor_import_ns(bundle, fresh.root(), 64 * 4));
    }
    bench::report("import 10,000 certificates (floor: GnuTLS and SQLite alone)", importing, "s",
                  1e9);
}

// `vornconfig list` to its end beside the sqlite3 program reading the same entries and
// their attributes from the key manager's database, in a store of count certificates,
// after a first listing that judged every certificate (later ones serve kept verdicts).
void whole_listing(const char* keymgrd, const char* vornconfig, const std::string& der, int count) {
    const std::string name = "vornconfig list, whole, " + std::to_string(count) +
                             " (floor: sqlite3 reading the same rows)";
    const bench::Keymgrd service(keymgrd, "keystore-listing");
    if (!service.ready() || !fill(service, count, der)) {
        bench::skipped(name, "the key manager did not start");
        return;
    }
    if (::access("/usr/bin/sqlite3", X_OK) != 0) {
        bench::skipped(name, "no /usr/bin/sqlite3 (Debian's sqlite3 package)");
        return;
    }
    service.use();
    until_output({vornconfig, "list"}, true);
    const std::vector<std::string> floor = {
        "/usr/bin/sqlite3", service.root() + "/state/keymgr.db",
        "SELECT e.nsid, hex(e.node), e.kind, e.data, e.seal, a.name, a.value FROM entries e "
        "JOIN attributes a ON a.nsid = e.nsid AND a.node = e.node "
        "ORDER BY e.kind, e.nsid, e.node, a.position"};
    bench::Figure listing;
    for (int round = 0; round < 5; ++round) {
        listing.ours.push_back(until_output({vornconfig, "list"}, true));
        listing.floor.push_back(until_output(floor, true));
    }
    bench::report(name, listing, "s", 1e9);
}

} // namespace

// With "import" after the programs, only the import is measured; with "listing", only the
// whole listing.
int main(int argc, char** argv) {
    const bool importOnly = argc == 4 && std::string(argv[3]) == "import";
    const bool listingOnly = argc == 4 && std::string(argv[3]) == "listing";
    if ((argc != 3 && !importOnly && !listingOnly) || sodium_init() < 0 ||
        gnutls_global_init() < 0) {
        std::fputs("usage: bench_keystore KEYMGRD VORNCONFIG [import | listing]\n", stderr);
        return 2;
    }
    if (importOnly) {
        import_beside_floor(argv[1], argv[2]);
        return 0;
    }
    const std::string der = bench::anonymous_certificate_der();
    if (listingOnly) {
        for (int count : {10000, kLarge}) {
            whole_listing(argv[1], argv[2], der, count);
        }
        return 0;
    }
    const bench::Keymgrd small(argv[1], "keystore-small");
    const bench::Keymgrd large(argv[1], "keystore-large");
    if (!small.ready() || !large.ready() || !fill(small, kSmall, der) ||
        !fill(large, kLarge, der)) {
        std::fputs("bench_keystore: the key managers did not start\n", stderr);
        return 1;
    }
    bench::Figure adding;
    bench::Figure listing;
    bench::Figure verifying;
    for (int round = 0; round < 15; ++round) {
        adding.ours.push_back(add_certificate(large, der, round));
        adding.floor.push_back(add_certificate(small, der, round));
        for (const bench::Keymgrd* service : {&large, &small}) {
            service->use();
            (service == &large ? listing.ours : listing.floor)
                .push_back(until_output({argv[2], "list"}, false));
            // A certificate both stores hold (fill() wrote it).
            (service == &large ? verifying.ours : verifying.floor)
                .push_back(until_output({argv[2], "verify", "1:11.0.0.5"}, true));
        }
    }
    bench::report("add a certificate to 100,000 (floor: to 10)", adding, "ms", 1e6);
    bench::report("vornconfig list, first line, 100,000 (floor: 10)", listing, "ms", 1e6);
    bench::report("vornconfig verify of one certificate, 100,000 (floor: 10)", verifying, "ms",
                  1e6);
    const double firstListing = resident_during_list(large);
    if (firstListing > 0) {
        listing_again(large, firstListing);
    }

    for (int count : {10000, kLarge}) {
        whole_listing(argv[1], argv[2], der, count);
    }
    import_beside_floor(argv[1], argv[2]);
    return 0;
}
