/*
 * Runs programs as child processes bounded by a deadline. spawn forks with the child's standard
 * output on a pipe. reap drains that pipe through read_until until end of file or the deadline,
 * kills the child if the deadline passes, and then waits for it. run_program chains spawn and reap
 * with a limit of kProgramWaitMs from its start.
 */
#include "program.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vorn::test {

// CLOCK_MONOTONIC is unaffected by changes to the wall clock, so deadlines stay steady; 2 s and
// 500000000 ns give 2500.
long long now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

ReadEnd read_until(int fd, std::string& text, long long deadline,
                   const std::function<bool(const std::string&)>& stop) {
    // stop is checked before any read, so a text that already satisfies it returns stopped at
    // once.
    while (!stop(text)) {
        // The time left is recomputed on each pass, so retrying after EINTR never stretches the
        // deadline.
        const long long left = deadline - now_ms();
        pollfd watched{fd, POLLIN, 0};
        if (left <= 0) {
            return ReadEnd::timed_out;
        }
        const int ready = poll(&watched, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            return ReadEnd::timed_out;
        }
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 bytes is end of file; any read error other than EINTR also ends as
        // end_of_file.
        if (got <= 0) {
            return ReadEnd::end_of_file;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return ReadEnd::stopped;
}

pid_t spawn(const std::vector<std::string>& argv, int& output, const std::string& errorFile) {
    // The argument vector is built before the fork, so the child does no allocation.
    std::vector<char*> words;
    words.reserve(argv.size() + 1);
    for (const std::string& word : argv) {
        words.push_back(const_cast<char*>(word.c_str()));
    }
    words.push_back(nullptr);
    int pipeEnds[2];
    // With O_CLOEXEC, the pipe ends do not leak into the executed program; dup2 clears the flag on
    // the copy made standard output.
    if (argv.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        if (!errorFile.empty()) {
            const int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (errors < 0) {
                _exit(127);
            }
            dup2(errors, STDERR_FILENO);
        }
        execv(words[0], words.data());
        _exit(127);
    }
    // The parent must close the write end, or the reader would never see end of file and would
    // wait out the whole deadline.
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return -1;
    }
    output = pipeEnds[0];
    return pid;
}

int reap(pid_t pid, int output, std::string& text, long long deadline) {
    // A stop that never holds reads until the child closes its output.
    if (read_until(output, text, deadline, [](const std::string&) { return false; }) ==
        ReadEnd::timed_out) {
        ADD_FAILURE() << "process " << pid << " did not end in time; killed";
        kill(pid, SIGKILL);
    }
    close(output);
    int status = 0;
    // waitpid is retried on EINTR so the child is always reaped.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::string& errorFile) {
    ProgramRun run;
    int output = -1;
    const pid_t pid = spawn(argv, output, errorFile);
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << (argv.empty() ? "(nothing)" : argv[0]);
        return run;
    }
    run.status = reap(pid, output, run.output, now_ms() + kProgramWaitMs);
    return run;
}

} // namespace vorn::test
