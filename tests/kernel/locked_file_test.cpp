// A state file replaced whole under its lock: what a writer that waited for the lock
// appends lands in the new file, never in the one that was replaced.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "kernel/locked_file.h"
#include "scratch_root.h"

namespace {

using vorn::test::ScratchRoot;

TEST(LockedFile, AWriterWaitingWhileTheFileIsReplacedAppendsToTheNewOne) {
    ScratchRoot root;
    const std::string path = root.root() + "/state";
    ASSERT_TRUE(vorn::kernel::append_locked(path, "old\n"));
    for (int writers : {1, 4}) {
        // The writers are started before the lock is taken: a child would share the
        // holder's open file, and with it the lock.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::fflush(nullptr);
        std::vector<pid_t> children;
        for (int i = 0; i < writers; ++i) {
            pid_t child = ::fork();
            if (child == 0) {
                char byte = 0;
                ::close(go[1]);
                bool told = ::read(go[0], &byte, 1) == 1;
                ::_exit(told && vorn::kernel::append_locked(path, "writer\n") ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        auto held = std::make_unique<vorn::kernel::LockedFile>(path, false);
        ASSERT_TRUE(held->is_open());
        ASSERT_EQ(::write(go[1], std::string(static_cast<std::size_t>(writers), 'x').data(),
                          static_cast<std::size_t>(writers)),
                  writers);
        ::close(go[1]);
        // Most likely waiting for the lock by now; one that is not yet finds the new file
        // at once, which must come to the same.
        ::usleep(100000);
        ASSERT_TRUE(held->replace_durably("replaced\n"));
        held.reset();
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        std::string expected = "replaced\n";
        for (int i = 0; i < writers; ++i) {
            expected += "writer\n";
        }
        EXPECT_EQ(ScratchRoot::read_host(path), expected) << writers << " writers";
        EXPECT_FALSE(std::filesystem::exists(path + ".next"));
    }
}

} // namespace
