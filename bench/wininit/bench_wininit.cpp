// WinInit.Ini insertion: the product's WinInitRename beside the plain C floor, in-process
// per call and one process per insertion, with crudini (the tool a user would script the
// same edit with) as the peer of the latter.
// Usage: bench_wininit DIR [CRUDINI]   (DIR: an empty scratch directory)
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench.h"
#include "floor.h"
#include "operations.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kSource[] = "C:\\WINDOWS\\SYSTEM\\ZELQVXD.BFP";
const char kDestination[] = "C:\\WINDOWS\\SYSTEM\\ZELQ.VXD";

std::string s_programs; // the folder of ours_once and floor_once
std::string s_crudini;

// An INI of about size bytes whose [Rename] header lies near its start.
std::string content(std::size_t size) {
    std::string text = "[boot]\r\nshell=Explorer.exe\r\n[Rename]\r\n";
    char line[128];
    for (unsigned i = 0; text.size() < size; ++i) {
        std::snprintf(line, sizeof line,
                      "C:\\WINDOWS\\SYSTEM\\F%06u.DLL=C:\\WINDOWS\\SYSTEM\\F%06u.BFP\r\n", i, i);
        text += line;
    }
    text.resize(std::max<std::size_t>(size, 40));
    return text;
}

// Lays the text down in place (no truncation to zero first), so that every round finds
// the file as the last one left it on disk, only with the old contents.
void write_file(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
        ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
        std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program to its end; gives its CPU time (user and system) in ns, or -1.
double run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench: %s failed\n", argv[0]);
    }
    auto ns = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e9 + t.tv_usec * 1e3;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

double timed(auto&& work) {
    double start = bench::cpu_ns();
    work();
    return bench::cpu_ns() - start;
}

// A fresh Windows directory under root for WinInitRename, holding name and others files.
std::string windows_directory(const std::string& root, const char* name, int others) {
    std::string windows = root + "/drive_c/WINDOWS";
    fs::remove_all(root);
    fs::create_directories(windows);
    for (int i = 0; i < others; ++i) {
        char other[64];
        std::snprintf(other, sizeof other, "/FILE%04d.DAT", i);
        write_file(windows + other, "");
    }
    ::setenv("VORN_ROOT", root.c_str(), 1);
    return windows + "/" + name;
}

struct Sides {
    std::string ours;  // the file WinInitRename edits
    std::string floor; // the floor's copy
    std::string peer;  // crudini's copy
};

Sides prepare(const std::string& dir, const char* name, int others) {
    Sides sides;
    sides.ours = windows_directory(dir + "/root", name, others);
    fs::create_directories(dir + "/floor");
    fs::create_directories(dir + "/peer");
    sides.floor = dir + "/floor/WinInit.Ini";
    sides.peer = dir + "/peer/WinInit.Ini";
    return sides;
}

bool same_edit(const Sides& sides) {
    if (read_file(sides.ours) == read_file(sides.floor)) {
        return true;
    }
    std::fprintf(stderr, "bench: the floor's edit differs from WinInitRename's\n");
    return false;
}

void in_process(const std::string& name, const Sides& sides, const std::string& text,
                double budgetNs, int maxRounds) {
    bench::Figure figure;
    double start = bench::now_ns();
    for (int round = 0; round < maxRounds && (round < 5 || bench::now_ns() - start < budgetNs);
         ++round) {
        write_file(sides.ours, text);
        write_file(sides.floor, text);
        auto ours = [&] { WinInitRename(kSource, kDestination); };
        auto floor = [&] { floor_insert(sides.floor.c_str(), kSource, kDestination); };
        // Alternate which side goes first, so neither always finds a warmer cache.
        if (round % 2 == 0) {
            figure.ours.push_back(timed(ours));
            figure.floor.push_back(timed(floor));
        } else {
            figure.floor.push_back(timed(floor));
            figure.ours.push_back(timed(ours));
        }
        if (round == 0 && !same_edit(sides)) {
            return;
        }
    }
    bench::report(name, figure, "us", 1e3);
}

void per_process(const std::string& name, const Sides& sides, const std::string& text,
                 double budgetNs, int maxRounds, int peerRounds) {
    bench::Figure figure;
    double start = bench::now_ns();
    bool peer = !s_crudini.empty();
    for (int round = 0; round < maxRounds && (round < 3 || bench::now_ns() - start < budgetNs);
         ++round) {
        write_file(sides.ours, text);
        write_file(sides.floor, text);
        figure.ours.push_back(run({s_programs + "/ours_once", kSource, kDestination}));
        figure.floor.push_back(
            run({s_programs + "/floor_once", sides.floor, kSource, kDestination}));
        if (peer && round < peerRounds) {
            write_file(sides.peer, text);
            figure.peer.push_back(
                run({s_crudini, "--set", sides.peer, "Rename", kDestination, kSource}));
        }
        if (round == 0 && !same_edit(sides)) {
            return;
        }
    }
    bench::report(name, figure, "us", 1e3);
    if (!peer) {
        bench::skipped(name + " (peer)", "crudini is not installed");
    }
}

void thousand_insertions(const Sides& sides) {
    bench::Figure figure;
    for (int round = 0; round < 7; ++round) {
        fs::remove(sides.ours);
        fs::remove(sides.floor);
        figure.ours.push_back(timed([&] {
            for (int i = 0; i < 1000; ++i) {
                WinInitRename(kSource, kDestination);
            }
        }));
        figure.floor.push_back(timed([&] {
            for (int i = 0; i < 1000; ++i) {
                floor_insert(sides.floor.c_str(), kSource, kDestination);
            }
        }));
        if (round == 0 && !same_edit(sides)) {
            return;
        }
    }
    bench::report("1,000 insertions into one file, in-process", figure, "ms", 1e6);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: bench_wininit DIR [CRUDINI]\n", stderr);
        return 64;
    }
    std::string dir = argv[1];
    s_programs = fs::path(argv[0]).parent_path().string();
    if (argc == 3) {
        s_crudini = argv[2];
    }
    struct Size {
        const char* label;
        std::size_t bytes;
        int inRounds;
        int processRounds;
        int peerRounds; // crudini takes seconds per edit of the larger files
    };
    const Size sizes[] = {{"1 KiB", 1024, 3000, 60, 15},
                          {"64 KiB", 64 * 1024, 2000, 40, 10},
                          {"1.2 MiB", 1200 * 1024, 300, 20, 3},
                          {"16 MiB", 16 * 1024 * 1024, 30, 5, 1}};
    Sides sides = prepare(dir, "WinInit.Ini", 0);
    for (const Size& size : sizes) {
        in_process(std::string("insert, ") + size.label + ", in-process", sides,
                   content(size.bytes), 1.5e9, size.inRounds);
    }
    for (const Size& size : sizes) {
        per_process(std::string("insert, ") + size.label + ", one process each", sides,
                    content(size.bytes), 3e9, size.processRounds, size.peerRounds);
    }
    thousand_insertions(sides);

    // The name on disk in another letter case, beside 1,000 other files.
    Sides other = prepare(dir, "WININIT.INI", 1000);
    in_process("insert, 1 KiB, name in another case among 1,000 files, in-process", other,
               content(1024), 1.5e9, 3000);
    per_process("insert, 1 KiB, name in another case among 1,000 files, one process each", other,
                content(1024), 3e9, 60, 15);
    fs::remove_all(dir);
    return 0;
}
