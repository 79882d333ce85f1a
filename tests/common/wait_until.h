// Waiting on a state instead of sleeping: a condition polled until it holds or a deadline
// passes, with a failure message that says what was waited for.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace vorn::test {

// Generous: a sanitizer build on a loaded machine draws and answers slowly.
constexpr int kStateWaitMs = 30000;

// Polls done() every few milliseconds until it holds; fails, naming what, when it has not
// held within the time. Use as ASSERT_TRUE(wait_until(...)) << more context.
::testing::AssertionResult wait_until(const std::function<bool()>& done, const std::string& what,
                                      int milliseconds = kStateWaitMs);

} // namespace vorn::test
