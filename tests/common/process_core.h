// A core of a running process taken with gdb (the process stops for a moment and goes on):
// as a crash dump of it would hold it (/proc/PID/coredump_filter as the process has it,
// mappings marked to be left out left out), or with every mapping in it.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "program.h"

namespace vorn::test {

constexpr const char* kGdb = "/usr/bin/gdb";

inline bool gdb_available() {
    return ::access(kGdb, X_OK) == 0;
}

// A core of a process under AddressSanitizer holds its shadow memory, terabytes of address
// space: gdb does not finish one in a test's time. The plain and 32-bit suites take them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCoresTakeTooLong = true;
#else
constexpr bool kCoresTakeTooLong = false;
#endif

// Why no core can be taken here, or empty when one can.
inline std::string why_no_core() {
    if (kCoresTakeTooLong) {
        return "a core of a process under the sanitizers holds their shadow memory and takes "
               "too long; the plain and 32-bit suites take one";
    }
    if (!gdb_available()) {
        return "gdb is not installed: no core can be taken";
    }
    return {};
}

struct ProcessCore {
    std::string bytes; // empty when none could be taken
    std::string why;   // what gdb said when it could not
};

enum class CoreHolds { what_a_crash_dump_holds, every_mapping };

inline ProcessCore take_core(pid_t pid, const std::string& directory, const std::string& name,
                             CoreHolds holds = CoreHolds::what_a_crash_dump_holds) {
    const std::string prefix = directory + "/" + name;
    const std::string errors = directory + "/" + name + ".gdb.txt";
    const std::string path = prefix + ".core";
    // The libraries' symbols are not needed for a core, and reading them is most of the
    // time; nothing is fetched from a debug-information server.
    std::vector<std::string> argv{kGdb,
                                  "--nx",
                                  "--batch",
                                  "-iex",
                                  "set auto-solib-add off",
                                  "-iex",
                                  "set debuginfod enabled off"};
    if (holds == CoreHolds::every_mapping) {
        argv.insert(argv.end(),
                    {"-ex", "set use-coredump-filter off", "-ex", "set dump-excluded-mappings on"});
    }
    argv.insert(argv.end(), {"-p", std::to_string(pid), "-ex", "gcore " + path});
    const ProgramRun run = run_program(argv, errors);
    ProcessCore core;
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    core.bytes = bytes.str();
    std::remove(path.c_str());
    if (run.status != 0 || core.bytes.empty()) {
        std::ifstream said(errors);
        std::stringstream text;
        text << said.rdbuf();
        core.why = "gdb exited " + std::to_string(run.status) + ": " + run.output + text.str();
        core.bytes.clear();
    }
    return core;
}

// What a core of a process shows of a text, and of a control text the process holds in
// ordinary memory (a core without the control proves nothing).
struct CoreSearch {
    bool taken = false;
    std::string why; // why no core could be taken
    bool control = false;
    bool text = false;
};

inline CoreSearch search_core(pid_t pid, const std::string& directory, const std::string& name,
                              CoreHolds holds, const std::string& text,
                              const std::string& control) {
    const ProcessCore core = take_core(pid, directory, name, holds);
    CoreSearch found;
    found.taken = !core.bytes.empty();
    found.why = core.why;
    found.control = core.bytes.find(control) != std::string::npos;
    found.text = core.bytes.find(text) != std::string::npos;
    return found;
}

// While a password is typed and the dialog is open: a crash dump of the process holds the
// control text but not the password, which a core of every mapping does find (so the search
// would have seen it). Empty when gdb could take a core here, else why not (the caller
// skips).
inline std::string expect_only_in_undumped_memory(pid_t pid, const std::string& directory,
                                                  const std::string& password,
                                                  const std::string& control) {
    const CoreSearch dump =
        search_core(pid, directory, "open", CoreHolds::what_a_crash_dump_holds, password, control);
    if (!dump.taken) {
        return dump.why.empty() ? "no core" : dump.why;
    }
    EXPECT_TRUE(dump.control) << "the core lacks ordinary memory";
    EXPECT_FALSE(dump.text) << "the typed password is in a core, the dialog open";
    const CoreSearch all =
        search_core(pid, directory, "open-all", CoreHolds::every_mapping, password, control);
    EXPECT_TRUE(all.taken) << all.why;
    EXPECT_TRUE(!all.taken || all.text) << "the typed password is not in the process at all";
    return {};
}

// A text no program holds: typed, it can be found again only where it was kept.
inline std::string unique_marker(const char* head) {
    std::string marker = head;
    unsigned long long seed = static_cast<unsigned long long>(now_ms()) * 2654435761ULL ^
                              static_cast<unsigned long long>(::getpid());
    for (int i = 0; i < 10; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        marker += "abcdefghjkmnpqrstuvwxyz23456789"[(seed >> 33) % 31];
    }
    return marker;
}

} // namespace vorn::test
