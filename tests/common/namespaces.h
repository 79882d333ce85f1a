// A test body run in a forked child with namespaces of its own (a mount namespace always,
// with its mounts private, and whatever else is asked: a network namespace, ...). Used
// through VORN_EXPECT_NAMESPACE_RUN, which skips, saying why, where namespaces are not to
// be had here.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace vorn::test {

struct NamespaceRun {
    bool ran = false;    // false: the namespaces could not be had, see reason
    bool passed = false; // the body raised no test failure
    std::string reason;
};

// In the child: unshare(CLONE_NEWNS | flags), every mount made private, then prepare()
// (which gives nothing when ready, else why it cannot be), then body(). The child is
// killed when it takes longer than a minute.
NamespaceRun run_in_namespaces(int flags, const std::function<std::string()>& prepare,
                               const std::function<void()>& body);

} // namespace vorn::test

#define VORN_EXPECT_NAMESPACE_RUN(...)                                                             \
    do {                                                                                           \
        const ::vorn::test::NamespaceRun namespaceRun = (__VA_ARGS__);                             \
        if (!namespaceRun.ran) {                                                                   \
            GTEST_SKIP() << namespaceRun.reason;                                                   \
        }                                                                                          \
        EXPECT_TRUE(namespaceRun.passed) << "the body in its namespaces failed (see above)";       \
    } while (false)
