#include "namespaces.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorn::test {
namespace {

// The child's word that it could not have its namespaces: the reason follows on the pipe.
constexpr int kUnavailable = 77;

std::string enter(int flags, const std::function<std::string()>& prepare) {
    if (::unshare(CLONE_NEWNS | flags) != 0) {
        return "new namespaces are not permitted here (unshare needs root or user "
               "namespaces)";
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "the new mount namespace cannot be made private";
    }
    return prepare();
}

std::string read_all(int descriptor) {
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = ::read(descriptor, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno != EINTR) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got > 0 ? got : 0));
    }
    return text;
}

} // namespace

NamespaceRun run_in_namespaces(int flags, const std::function<std::string()>& prepare,
                               const std::function<void()>& body) {
    NamespaceRun run;
    int reasons[2];
    if (::pipe2(reasons, O_CLOEXEC) != 0) {
        run.reason = "pipe failed";
        return run;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(reasons[0]);
        // Only a hang ends here: a run of thousands of program starts on a loaded machine,
        // or in the 32-bit build, takes well over a minute, and CTest's own limit is 300 s.
        ::alarm(240);
        const std::string problem = enter(flags, prepare);
        if (!problem.empty()) {
            (void)::write(reasons[1], problem.data(), problem.size());
            ::_exit(kUnavailable);
        }
        ::close(reasons[1]);
        body();
        const bool failed = ::testing::Test::HasFailure();
        std::fflush(nullptr);
        ::_exit(failed ? 1 : 0);
    }
    ::close(reasons[1]);
    if (child < 0) {
        ::close(reasons[0]);
        run.reason = "fork failed";
        return run;
    }
    run.reason = read_all(reasons[0]);
    ::close(reasons[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.ran = !(WIFEXITED(status) && WEXITSTATUS(status) == kUnavailable);
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ran && run.reason.empty()) {
        run.reason = "the namespaces could not be had";
    }
    return run;
}

} // namespace vorn::test
