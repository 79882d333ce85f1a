// A full disk for a test: the body runs in a forked child with a mount namespace of its
// own, where the scratch root ($VORN_ROOT) is a small tmpfs that fill() can fill to the
// last byte. Skips, saying why, where a private mount namespace is not available.
#pragma once

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

#include "namespaces.h"

namespace vorn::test {

// True when a disk mounted at directory would hide this test program, and with it the
// build tree that holds the programs under test (a clone under /tmp, say).
inline bool hides_test_program(const std::string& directory) {
    std::error_code ignored;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
    const std::string over = std::filesystem::weakly_canonical(directory, ignored).string();
    return over == "/" || program.rfind(over + "/", 0) == 0;
}

// Runs body with `directory` (empty) as a fresh tmpfs of `bytes` in a private namespace.
// A directory above the test program is refused as a failure: nothing under test would be
// reachable there.
inline NamespaceRun run_on_small_disk(const std::string& directory, std::size_t bytes,
                                      const std::function<void()>& body) {
    if (hides_test_program(directory)) {
        ADD_FAILURE() << "a small disk at " << directory << " would hide the programs under test";
        return {true, false, "it would hide the programs under test"};
    }
    const auto mount_small_disk = [&]() -> std::string {
        // Private like any VORN_ROOT: the platform refuses a root that others can write.
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            return "a tmpfs cannot be mounted here (mount needs root)";
        }
        return {};
    };
    return run_in_namespaces(0, mount_small_disk, body);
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
    VORN_EXPECT_NAMESPACE_RUN(::vorn::test::run_on_small_disk((directory), (bytes), (__VA_ARGS__)))
