// vornd: the packet service. It keeps WireGuard's engine, its peers and the routes in line
// with the key manager until SIGTERM or SIGINT (vornd --help).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

#include <vorn_version.h>

#include "options.h"
#include "protector.h"
#include "secure/process_dumps.h"
#include "vorn/status_liveness.h"

using namespace vorn::packet;

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_stop(int) {
    g_stop = 1;
}

// Until the key manager's generation moves or the poll interval is over; where it cannot
// be waited on, a sleep for the rest of the interval.
void wait_for_next_step(Protector& protector, unsigned seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    if (protector.wait_for_change(seconds)) {
        return;
    }
    while (g_stop == 0 && std::chrono::steady_clock::now() < until) {
        ::poll(nullptr, 0, 100);
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string why;
    switch (parse_options(argc, argv, options, why)) {
    case Parsed::help:
        std::fputs(kVorndHelp, stdout);
        return 0;
    case Parsed::version:
        std::printf("vornd %s\n", VORN_VERSION);
        return 0;
    case Parsed::bad:
        std::fprintf(stderr, "vornd: %s (vornd --help says more)\n", why.c_str());
        return 2;
    case Parsed::run:
        break;
    }
    // The engine's answers pass through this process and begin with the host's private key:
    // no core file, and no reading of its memory by other processes of the same user
    // (ptrace, /proc/PID/mem).
    vorn::secure::refuse_process_dumps();
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    Protector protector(options);
    protector.make_directories();
    // Held for vornd's life, from before its first status: the readers of the status know
    // by it that vornd runs. A second vornd on the same status would overwrite the first
    // one's word and change its routes, so it does nothing and stops.
    const StatusLiveness liveness(options.statusFile);
    if (liveness.held_elsewhere()) {
        std::fprintf(stderr, "vornd: %s; not started\n", liveness.why().c_str());
        return 1;
    }
    if (!liveness.held()) {
        std::fprintf(stderr, "vornd: readers cannot tell at once that vornd has ended: %s\n",
                     liveness.why().c_str());
    }
    protector.start();
    std::fprintf(stderr, "vornd: protecting through %s\n", options.interfaceName.c_str());
    while (g_stop == 0) {
        protector.step();
        wait_for_next_step(protector, options.pollSeconds);
    }
    protector.stop();
    std::fprintf(stderr, "vornd: stopped; the peers' addresses stay blocked\n");
    return 0;
}
