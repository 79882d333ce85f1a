// The key manager's hot paths beside their floor, one Argon2id verification (or an idle
// probe): a probe while 8 clients log in, a login alone, logins per second from 8 clients.
//   bench_keymgr KEYMGRD
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_keymgrd.h"
#include "tolvak32.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each figure gets one sample per round, so five rounds give five per-round ratios, and the median
// is the third of them after sorting.
constexpr int kRounds = 5;
constexpr int kClients = 8;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts a copy and takes the element at size / 2. For five values that is index 2, the true
// middle. For an even count it is the upper of the two middle values, not their mean.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each call builds a client of its own, with the same arguments as every other client in this
// file.
kmi_err login(const char* password) {
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    return client.login(0, password);
}

// Only the probe call is timed, not the client's construction. A failed probe ends the whole run
// with status 1 rather than producing a sample.
double probe_ms() {
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    kmi_state state = KMI_STATE_FAILED;
    kmk_state keys = KMK_STATE_LOCKED;
    Clock::time_point start = Clock::now();
    if (client.probe(state, keys) != KMI_OK) {
        std::fputs("bench_keymgr: probe failed\n", stderr);
        std::exit(1);
    }
    return ms_since(start);
}

// The static buffer starts zeroed, so an empty first byte means the hash has not been made yet. It
// is computed once, on the first call, and later rounds time only crypto_pwhash_str_verify of
// "bench" against it.
double verification_ms() {
    static char hash[crypto_pwhash_STRBYTES];
    if (hash[0] == '\0' &&
        crypto_pwhash_str_alg(hash, "bench", 5, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        std::exit(1);
    }
    Clock::time_point start = Clock::now();
    if (crypto_pwhash_str_verify(hash, "bench", 5) != 0) {
        std::exit(1);
    }
    return ms_since(start);
}

// kClients threads logging in with a wrong password (each one whole Argon2id) for the
// given time; the number of logins done.
int login_storm(std::atomic<bool>& stop) {
    std::atomic<int> done{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            // The stop flag is read only between logins, so the storm ends once every thread's
            // login in progress has returned.
            while (!stop) {
                login("wrong");
                ++done;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    return done;
}

struct Figure {
    std::vector<double> ours;
    std::vector<double> floor;
};

void print(const char* name, const char* unit, const Figure& figure, bool higherIsBetter) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < figure.ours.size(); ++i) {
        // Inverting the ratio for rates keeps one reading for every figure: above 1 means ours
        // falls short of its floor, whether slower in ms or fewer logins per second.
        ratios.push_back(higherIsBetter ? figure.floor[i] / figure.ours[i]
                                        : figure.ours[i] / figure.floor[i]);
    }
    std::printf("%s: ours %.2f %s | floor %.2f | ours/floor %.2f (min %.2f)\n", name,
                median(figure.ours), unit, median(figure.floor), median(ratios),
                *std::min_element(ratios.begin(), ratios.end()));
}

} // namespace

int main(int argc, char** argv) {
    int failed = 0;
    const std::unique_ptr<bench::Keymgrd> service =
        bench::item_keymgrd(argc, argv, "keymgr", failed);
    if (!service || sodium_init() < 0) {
        return service ? 1 : failed;
    }
    // std::thread::hardware_concurrency may return 0, and the max keeps the per-second floor from
    // being zero.
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    Figure probe;
    Figure loginAlone;
    Figure loginRemembered;
    Figure perSecond;
    for (int round = 0; round < kRounds; ++round) {
        const double verify = verification_ms();
        // A login that needs its own Argon2id, then one the service recognises.
        Clock::time_point start = Clock::now();
        // A wrong password cannot match anything remembered, so this login costs a full Argon2id.
        login("wrong");
        loginAlone.ours.push_back(ms_since(start));
        loginAlone.floor.push_back(verify);
        // This untimed correct login comes first so that the timed one after it finds the password
        // already recognised.
        login("bench");
        start = Clock::now();
        login("bench");
        loginRemembered.ours.push_back(ms_since(start));
        loginRemembered.floor.push_back(verify);

        const double idle = probe_ms();
        std::atomic<bool> stop{false};
        int logins = 0;
        std::thread storm([&] { logins = login_storm(stop); });
        // The 200 ms head start lets all eight clients get going before the first busy probe. It
        // is added back into the rate's duration below.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<double> busy;
        start = Clock::now();
        while (ms_since(start) < 2000) {
            busy.push_back(probe_ms());
            // The 20 ms gap caps the busy probes at about 100 over the two seconds, so probing
            // itself adds little load.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop = true;
        storm.join();
        // Logins are counted from the storm's start, so the 200 ms head start joins the probing
        // time. For example, 2010 ms of probing plus 200 ms gives 2.21 s.
        const double seconds = (ms_since(start) + 200) / 1000.0;
        probe.ours.push_back(median(busy));
        probe.floor.push_back(idle);
        perSecond.ours.push_back(logins / seconds);
        // This is the rate if every core did nothing but verifications. For example, 8 cores at 50
        // ms per verification give 8 × 1000 / 50 = 160 logins per second.
        perSecond.floor.push_back(cores * 1000.0 / verify);
    }
    print("probe while 8 clients log in", "ms", probe, false);
    print("login needing one Argon2id", "ms", loginAlone, false);
    print("login with the remembered password", "ms", loginRemembered, false);
    print("logins per second, 8 clients", "/s", perSecond, true);
    return 0;
}
