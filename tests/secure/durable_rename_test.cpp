// The durable replace: the new version takes the old one's place whole, and a rename that
// fails changes nothing and says why.
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "scratch_root.h"
#include "secure/durable_rename.h"

namespace vorn::secure {
namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DurableRename, TheNewVersionTakesThePlaceWhole) {
    const test::ScratchDirectory scratch;
    const std::string path = scratch.path() + "/state";
    std::ofstream(path) << "old\n";
    std::ofstream(path + ".next") << "new\n";
    ASSERT_TRUE(durable_rename(path + ".next", path));
    EXPECT_EQ(contents(path), "new\n");
    EXPECT_EQ(contents(path + ".next"), "");
}

TEST(DurableRename, AFailedRenameChangesNothing) {
    const test::ScratchDirectory scratch;
    const std::string path = scratch.path() + "/state";
    std::ofstream(path) << "old\n";
    errno = 0;
    EXPECT_FALSE(durable_rename(path + ".none", path));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(contents(path), "old\n");
}

} // namespace
} // namespace vorn::secure
