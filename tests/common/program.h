// Running the system's programs as real processes, bounded in time, with the test's
// environment: to their end (run_program) or as a service a test starts and stops.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn::test {

// Generous: a sanitizer build starts slowly.
constexpr int kProgramWaitMs = 30000;

struct ProgramRun {
    int status = -1; // the exit status, -1 when it did not exit normally
    std::string output;
};

// Runs argv[0] (a path) with the rest as its arguments and collects its standard output;
// its standard error goes to errorFile when one is named (replacing it), else stays the
// test's. A program still running after kProgramWaitMs is killed and the test fails.
ProgramRun run_program(const std::vector<std::string>& argv, const std::string& errorFile = {});

long long now_ms();

enum class ReadEnd { stopped, end_of_file, timed_out };

// Reads fd into text until stop(text) holds or end of file, within the deadline (now_ms()).
ReadEnd read_until(int fd, std::string& text, long long deadline,
                   const std::function<bool(const std::string&)>& stop);

// Starts argv with its standard output on a pipe (output) and its standard error as
// run_program says; returns the pid, -1 on failure.
pid_t spawn(const std::vector<std::string>& argv, int& output, const std::string& errorFile = {});

// Collects the rest of pid's output until it exits; kills it when that has not come by the
// deadline (a test failure). Returns the exit status, -1 when it ended by a signal.
int reap(pid_t pid, int output, std::string& text, long long deadline);

} // namespace vorn::test
