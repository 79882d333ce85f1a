// `vornconfig login` from its start to its first complete frame on a pseudo-terminal, and
// its peak memory, beside pinentry-curses answering GETPIN on a pseudo-terminal of its own.
// A frame is complete when the program has drawn and then stays quiet: the time is that
// of its last byte before a quiet spell. Each program is then killed, so that its CPU time
// and peak memory cover the start and the first frame only.
// Usage: bench_login VORNCONFIG [PINENTRY]
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench.h"

namespace {

constexpr double kQuietNs = 400e6; // no output for this long: the frame is complete
constexpr double kGiveUpNs = 20e9;

struct Run {
    bool ok = false;
    double frameNs = 0; // wall-clock, start to the frame's last byte
    double cpuNs = 0;   // user and system time of the program
    double peakKiB = 0; // its largest resident set
};

// Reads the terminal until the program has drawn and gone quiet.
double wait_for_frame(int master, double start) {
    char buffer[4096];
    double last = 0;
    for (;;) {
        double now = bench::now_ns();
        if (now - start > kGiveUpNs || (last != 0 && now - last > kQuietNs)) {
            return last != 0 ? last - start : -1;
        }
        pollfd wanted{master, POLLIN, 0};
        int ready = ::poll(&wanted, 1, 20);
        if (ready > 0) {
            ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) {
                return last != 0 ? last - start : -1;
            }
            last = bench::now_ns();
        }
    }
}

Run finish(pid_t child, double frame) {
    ::kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    auto ns = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_usec) * 1e3;
    };
    Run run;
    run.ok = frame > 0;
    run.frameNs = frame;
    run.cpuNs = ns(usage.ru_utime) + ns(usage.ru_stime);
    run.peakKiB = static_cast<double>(usage.ru_maxrss);
    return run;
}

int open_terminal(int& slave) {
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        return -1;
    }
    return master;
}

// vornconfig login with the terminal as its controlling terminal and standard streams.
Run ours(const std::string& vornconfig) {
    int slave = -1;
    int master = open_terminal(slave);
    if (master < 0) {
        return {};
    }
    double start = bench::now_ns();
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::close(slave);
        ::execl(vornconfig.c_str(), vornconfig.c_str(), "login", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(slave);
    Run run = finish(child, wait_for_frame(master, start));
    ::close(master);
    return run;
}

// pinentry-curses drawing its GETPIN dialog on the terminal named to it.
Run peer(const std::string& pinentry) {
    int slave = -1;
    int master = open_terminal(slave);
    if (master < 0) {
        return {};
    }
    std::string tty = ::ttyname(slave);
    int input[2];
    int output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) {
        return {};
    }
    double start = bench::now_ns();
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(input[1]);
        ::close(output[0]);
        ::close(master);
        ::close(slave);
        ::execl(pinentry.c_str(), pinentry.c_str(), "--ttyname", tty.c_str(), "--ttytype",
                std::getenv("TERM"), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    const char command[] = "GETPIN\n";
    ssize_t written = ::write(input[1], command, sizeof command - 1);
    (void)written;
    Run run = finish(child, wait_for_frame(master, start));
    ::close(input[1]);
    ::close(output[0]);
    ::close(slave);
    ::close(master);
    return run;
}

} // namespace

// NOLINTNEXTLINE(readability-function-size): one measurement, set up, interleaved, printed
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: bench_login VORNCONFIG [PINENTRY]\n", stderr);
        return 64;
    }
    std::string vornconfig = argv[1];
    std::string pinentry = argc == 3 ? argv[2] : "";
    bench::Figure frame;
    bench::Figure cpu;
    bench::Figure memory;
    for (int round = 0; round < 30; ++round) {
        // Alternately first, so that neither always follows the other's exit.
        for (int side = 0; side < 2; ++side) {
            bool mineNow = (side == 0) == (round % 2 == 0);
            if (mineNow) {
                Run mine = ours(vornconfig);
                if (!mine.ok) {
                    std::fputs("bench: vornconfig login drew no frame\n", stderr);
                    return 1;
                }
                frame.ours.push_back(mine.frameNs);
                cpu.ours.push_back(mine.cpuNs);
                memory.ours.push_back(mine.peakKiB);
            } else if (!pinentry.empty()) {
                Run theirs = peer(pinentry);
                if (!theirs.ok) {
                    std::fputs("bench: pinentry-curses drew no frame\n", stderr);
                    pinentry.clear();
                    frame.peer.clear();
                    cpu.peer.clear();
                    memory.peer.clear();
                    continue;
                }
                frame.peer.push_back(theirs.frameNs);
                cpu.peer.push_back(theirs.cpuNs);
                memory.peer.push_back(theirs.peakKiB);
            }
        }
    }
    bench::report("vornconfig login, first frame (wall-clock)", frame, "ms", 1e6);
    bench::report("vornconfig login, CPU time to the first frame", cpu, "ms", 1e6);
    bench::report("vornconfig login, peak memory", memory, "MiB", 1024);
    if (pinentry.empty()) {
        bench::skipped("vornconfig login (peer)", "pinentry-curses is not installed");
    }
    return 0;
}
