#include "command.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn::packet {

namespace {

// In the child, before exec: only async-signal-safe calls. output < 0: /dev/null.
[[noreturn]] void exec_child(const std::vector<char*>& args, int output) {
    if (output < 0) {
        output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    }
    if (output >= 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
}

std::vector<char*> pointers(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& argument : argv) {
        args.push_back(const_cast<char*>(argument.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

} // namespace

int run_command(const std::vector<std::string>& argv) {
    return run_command(argv, std::string());
}

int run_command(const std::vector<std::string>& argv, const std::string& input) {
    std::vector<char*> args = pointers(argv);
    int feed[2];
    if (::pipe2(feed, O_CLOEXEC) != 0) {
        return -1;
    }
    // Spawned, not forked: a copy of this process's memory map for every ip run would cost
    // with every peer vornd holds.
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) == 0) {
        if (::posix_spawn_file_actions_adddup2(&actions, feed[0], STDIN_FILENO) == 0 &&
            ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) ==
                0 &&
            ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO) == 0 &&
            ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
            pid = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ::close(feed[0]);
    // A program that ends early leaves the rest unread (ip stops at a line it cannot
    // parse): EPIPE ends the writing, and the SIGPIPE it raises is held back and taken
    // here, whatever the caller does with that signal.
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    bool broken = false;
    for (std::size_t written = 0; pid > 0 && written < input.size();) {
        const ssize_t now = ::write(feed[1], input.data() + written, input.size() - written);
        if (now < 0 && errno == EINTR) {
            continue;
        }
        if (now <= 0) {
            broken = now < 0 && errno == EPIPE;
            break;
        }
        written += static_cast<std::size_t>(now);
    }
    ::close(feed[1]);
    if (broken && sigismember(&before, SIGPIPE) == 0) {
        const timespec none{};
        while (::sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t start_program(const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment, int output) {
    std::vector<char*> args = pointers(argv);
    std::vector<std::string> settings = environment;
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // The engine must not outlive its service: a killed service leaves no tunnel that
        // nobody follows.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        for (std::string& setting : settings) {
            ::putenv(setting.data());
        }
        exec_child(args, output);
    }
    return pid;
}

} // namespace vorn::packet
