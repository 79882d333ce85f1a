// Keys and certificates in the key manager, wall-clock (the work happens in keymgrd, so a
// client's CPU time would miss it):
//   key creation: keyCreate beside one X25519 key-pair generation (the floor) and one
//     Argon2id (what every login costs, for scale);
//   certificate import: entryAdd of a PEM certificate beside reading it in-process (the
//     floor) and one `openssl x509` run that prints the same fields (the peer).
//   bench_keys KEYMGRD
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench.h"
#include "bench_keymgrd.h"
#include "entry_import.h"
#include "tolvak32.h"

namespace {

// Seven samples per side, each the mean over a batch of kBatch calls; the reported median is the
// fourth sample.
constexpr int kRounds = 7;
constexpr int kBatch = 20;

// Runs a program to its end with its output discarded; false when it failed.
bool run_quietly(const char* const* argv) {
    // If fork fails, child is -1 and the result is false. In the child, output goes to /dev/null
    // and a failed execv exits with 127. Only a normal exit with status 0 counts as success.
    pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Mean nanoseconds of one call over a batch.
template <typename Work> double timed(Work work) {
    double start = bench::now_ns();
    for (int i = 0; i < kBatch; ++i) {
        work();
    }
    return (bench::now_ns() - start) / kBatch;
}

void fail(const char* what) {
    std::fprintf(stderr, "bench_keys: %s\n", what);
    std::exit(1);
}

// The floor is one libsodium key-pair generation per call. The peer is a single Argon2id per
// round, timed alone rather than over a batch.
void key_creation(keymgr_cli& client) {
    bench::Figure figure;
    // The same 512-byte pool is handed to every keyCreate call in every round.
    const std::string pool(512, 'p');
    for (int round = 0; round < kRounds; ++round) {
        figure.ours.push_back(timed([&] {
            vorn_name_t name{};
            if (client.keyCreate(pool.data(), pool.size(), "bench", name) != KMI_OK) {
                fail("keyCreate failed");
            }
        }));
        figure.floor.push_back(timed([] {
            unsigned char publicKey[crypto_box_PUBLICKEYBYTES];
            unsigned char secretKey[crypto_box_SECRETKEYBYTES];
            crypto_box_keypair(publicKey, secretKey);
            sodium_memzero(secretKey, sizeof secretKey);
        }));
        unsigned char derived[32];
        const unsigned char salt[crypto_pwhash_SALTBYTES] = {};
        double start = bench::now_ns();
        if (crypto_pwhash(derived, sizeof derived, "bench", 5, salt,
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                          crypto_pwhash_ALG_ARGON2ID13) != 0) {
            fail("Argon2id failed");
        }
        // Samples are in ns; report's scale of 1e3 turns them into microseconds.
        figure.peer.push_back(bench::now_ns() - start);
    }
    bench::report("key creation (wall-clock; floor: one X25519 key pair, peer: one Argon2id)",
                  figure, "us", 1e3);
}

// dir is the key manager's scratch directory, so the generated PEM is removed along with it when
// the Keymgrd is destroyed.
void certificate_import(keymgr_cli& client, const std::string& dir) {
    const std::string pem = dir + "/bench.pem";
    // A self-signed P-256 certificate is generated, and its private key is discarded to /dev/null.
    const char* const make[] = {"/usr/bin/openssl",
                                "req",
                                "-x509",
                                "-newkey",
                                "ec",
                                "-pkeyopt",
                                "ec_paramgen_curve:P-256",
                                "-nodes",
                                "-keyout",
                                "/dev/null",
                                "-subj",
                                "/O=Bench/CN=192.0.2.1",
                                "-out",
                                pem.c_str(),
                                nullptr};
    const char* name = "certificate import (wall-clock; floor: reading it in-process, peer: "
                       "openssl x509)";
    // A missing openssl and a failed generation are both reported with the same skip reason.
    if (access(make[0], X_OK) != 0 || !run_quietly(make)) {
        bench::skipped(name, "openssl is not installed");
        return;
    }
    // Every one of the 140 entryAdd calls (7 rounds of 20) carries this same certificate, with
    // replace set.
    kmi_addition addition;
    addition.data = read_all(pem);
    addition.nsid = KMI_NSID_ADDRESS;
    addition.description = "bench";
    addition.replace = true;
    const char* const peer[] = {"/usr/bin/openssl",
                                "x509",
                                "-noout",
                                "-subject",
                                "-issuer",
                                "-serial",
                                "-startdate",
                                "-enddate",
                                "-fingerprint",
                                "-sha256",
                                "-in",
                                pem.c_str(),
                                nullptr};
    bench::Figure figure;
    for (int round = 0; round < kRounds; ++round) {
        figure.ours.push_back(timed([&] {
            kmi_added added;
            if (client.entryAdd(addition, added) != KMI_OK) {
                fail("entryAdd failed");
            }
        }));
        // The floor reads the same PEM text in-process through import_entry, with no request to
        // keymgrd.
        figure.floor.push_back(timed([&] {
            vorn::keymgr::Imported imported;
            std::string error;
            if (!vorn::keymgr::import_entry(addition.data, imported, error)) {
                fail("the certificate does not read");
            }
        }));
        // The peer's time includes fork and exec of openssl. Its exit status is not checked here.
        figure.peer.push_back(timed([&] { run_quietly(peer); }));
    }
    bench::report(name, figure, "us", 1e3);
}

} // namespace

// Exits with 2 for a bad command line, 1 if keymgrd did not start, and also 1 when sodium_init
// fails after the service is ready.
int main(int argc, char** argv) {
    int failed = 0;
    const std::unique_ptr<bench::Keymgrd> service = bench::item_keymgrd(argc, argv, "keys", failed);
    if (!service || sodium_init() < 0) {
        return service ? 1 : failed;
    }
    kmi_osT_ os{{-1, 0, 0}};
    // One client serves both figures, and it talks to the key manager that item_keymgrd named
    // through VORN_KEYMGR_SOCKET.
    keymgr_cli client(20, os);
    key_creation(client);
    certificate_import(client, service->root());
    return 0;
}
