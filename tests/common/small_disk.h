// A full disk for a test: the body runs in a forked child with a mount namespace of its
// own, where the scratch root ($VORN_ROOT) is a small tmpfs that fill() can fill to the
// last byte. Skips, saying why, where a private mount namespace is not available.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vorn::test {

constexpr int kNamespaceUnavailable = 77;

struct SmallDiskRun {
    bool ran = false;
    bool passed = false;
};

// Runs body with `directory` (empty) as a fresh tmpfs of `bytes` in a private namespace.
inline SmallDiskRun run_on_small_disk(const std::string& directory, std::size_t bytes,
                                      const std::function<void()>& body) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::alarm(60);
        // Private like any VORN_ROOT: the platform refuses a root that others can write.
        std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            ::_exit(kNamespaceUnavailable);
        }
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    SmallDiskRun run;
    run.ran = !(WIFEXITED(status) && WEXITSTATUS(status) == kNamespaceUnavailable);
    run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Fills the file system of directory: a file of zeros written until the disk says no.
inline void fill(const std::string& directory) {
    int descriptor = ::open((directory + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    char block[4096] = {};
    while (::write(descriptor, block, sizeof block) > 0) {
    }
    char byte = 0;
    while (::write(descriptor, &byte, 1) > 0) {
    }
    ::close(descriptor);
}

inline void make_room(const std::string& directory) {
    ::unlink((directory + "/filler").c_str());
}

} // namespace vorn::test

// Runs a small-disk body from a TEST, skipping with the reason when it cannot run.
#define VORN_ON_SMALL_DISK(directory, bytes, ...)                                                  \
    do {                                                                                           \
        ::vorn::test::SmallDiskRun smallDisk =                                                     \
            ::vorn::test::run_on_small_disk((directory), (bytes), (__VA_ARGS__));                  \
        if (!smallDisk.ran) {                                                                      \
            GTEST_SKIP() << "a private mount namespace with a tmpfs is not available here "        \
                            "(unshare(CLONE_NEWNS) and mount need root)";                          \
        }                                                                                          \
        EXPECT_TRUE(smallDisk.passed) << "the body on the small disk failed (see above)";          \
    } while (false)
