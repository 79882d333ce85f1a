/*
 * Polls a condition every 10 ms until it holds, and turns a missed deadline into a gtest failure
 * that names what was awaited.
 */
#include "wait_until.h"

#include <chrono>
#include <thread>

#include "program.h"

namespace vorn::test {

::testing::AssertionResult wait_until(const std::function<bool()>& done, const std::string& what,
                                      int milliseconds) {
    const long long deadline = now_ms() + milliseconds;
    // Tested before the clock: a condition already true succeeds without any sleep.
    while (!done()) {
        if (now_ms() > deadline) {
            return ::testing::AssertionFailure()
                   << "waited " << milliseconds << " ms for " << what << " in vain";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionSuccess();
}

} // namespace vorn::test
