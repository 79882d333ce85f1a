// A start cut short at any point and run again, any number of times, loses nothing: it
// is stopped (SIGKILL) at every durable point in turn, through the start's seam and by
// real kills of the program at random moments.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "boot.h"
#include "boot_fixture.h"

namespace {

using vorn::test::Restoration;
using vorn::test::ScratchRoot;

// Runs a start in a child that kills itself at durable point `stopAt` (0: never). Gives
// the number of durable points passed when it ran to its end, or -1 when it was stopped.
int start_in_child(int stopAt) {
    std::fflush(nullptr);
    int counts[2];
    if (::pipe(counts) != 0) {
        ADD_FAILURE() << "pipe failed";
        return -2;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(counts[0]);
        int passed = 0;
        vorn::boot::set_durable_point_hook([&] {
            if (++passed == stopAt) {
                ::raise(SIGKILL);
            }
        });
        std::FILE* quiet = std::fopen("/dev/null", "w");
        vorn::boot::Report report(quiet, false);
        vorn::boot::run_next_start(report);
        (void)::write(counts[1], &passed, sizeof passed);
        ::_exit(0);
    }
    ::close(counts[1]);
    int passed = -1;
    bool told = ::read(counts[0], &passed, sizeof passed) == sizeof passed;
    ::close(counts[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        return -1;
    }
    EXPECT_TRUE(told && WIFEXITED(status)) << "the start ended abnormally";
    return passed;
}

class CrashPoints : public ::testing::TestWithParam<Restoration> {};

TEST_P(CrashPoints, EveryStopThenRunAgainRestoresEverything) {
    const Restoration& restoration = GetParam();
    int points = 0;
    {
        ScratchRoot root;
        restoration.lay_out(root);
        points = start_in_child(0);
        restoration.expect_restored(root, "a start that ran through");
    }
    ASSERT_GT(points, 2 * (restoration.storeEntries + restoration.wininitLines));
    for (int stop = 1; stop <= points; ++stop) {
        ScratchRoot root;
        restoration.lay_out(root);
        ASSERT_EQ(start_in_child(stop), -1) << "stop " << stop;
        auto again = vorn::test::run_program({VORNBOOT_PROGRAM});
        EXPECT_EQ(again.status, 0) << "stopped at " << stop << ":\n" << again.output;
        restoration.expect_restored(root, "stopped at point " + std::to_string(stop));
    }
}

TEST_P(CrashPoints, StoppedAgainAndAgain) {
    const Restoration& restoration = GetParam();
    ScratchRoot root;
    restoration.lay_out(root);
    // Each start is stopped at its first durable point, yet each gets a step further.
    int stopped = 0;
    while (stopped < 100 && start_in_child(1) == -1) {
        ++stopped;
    }
    EXPECT_GT(stopped, restoration.storeEntries + restoration.wininitLines);
    auto last = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(last.status, 0) << last.output;
    restoration.expect_restored(root, "after " + std::to_string(stopped) + " stops");
}

INSTANTIATE_TEST_SUITE_P(Layouts, CrashPoints,
                         ::testing::Values(Restoration{4, 0}, Restoration{0, 4}, Restoration{3, 2}),
                         [](const auto& layout) {
                             return "Store" + std::to_string(layout.param.storeEntries) +
                                    "WinInit" + std::to_string(layout.param.wininitLines);
                         });

// The program itself, killed at random moments while it works through many entries,
// then run again until it finishes.
TEST(CrashPoints, RealKillsAtRandomMoments) {
    ScratchRoot root;
    Restoration restoration{150, 50};
    restoration.lay_out(root);
    const int kills = vorn::test::kill_at_random_moments(VORNBOOT_PROGRAM, 200, 30000, 20261212);
    auto last = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(last.status, 0) << last.output;
    restoration.expect_restored(root, "after " + std::to_string(kills) + " kills");
    EXPECT_GT(kills, 0);
}

} // namespace
