// The packet service's files replaced whole: a link planted at the file's name is replaced,
// never written through; the new file is readable by others and nothing is left beside
// it; a replace that cannot be done says where and changes nothing.
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "replaced_file.h"
#include "scratch_root.h"

namespace vorn::packet {
namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    while (const dirent* entry = listing != nullptr ? ::readdir(listing) : nullptr) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
            names.emplace_back(entry->d_name);
        }
    }
    if (listing != nullptr) {
        ::closedir(listing);
    }
    return names;
}

TEST(ReplacedFile, TakesTheOldOnesPlaceReadableByOthersWithNothingLeftBeside) {
    const test::ScratchDirectory scratch;
    const std::string path = scratch.path() + "/vornd.status";
    std::ofstream(path) << "old\n";
    EXPECT_EQ(replace_file(path, "new\n"), std::nullopt);
    EXPECT_EQ(contents(path), "new\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644U);
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"vornd.status"});
}

TEST(ReplacedFile, ALinkAtItsNameIsReplacedNotFollowed) {
    const test::ScratchDirectory scratch;
    const std::string target = scratch.path() + "/elsewhere";
    const std::string path = scratch.path() + "/peers";
    std::ofstream(target) << "kept\n";
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(replace_file(path, "192.0.2.7\n"), std::nullopt);
    EXPECT_EQ(contents(target), "kept\n");
    struct stat status {};
    ASSERT_EQ(::lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(contents(path), "192.0.2.7\n");
}

TEST(ReplacedFile, OneThatCannotBeReplacedSaysWhereAndChangesNothing) {
    const test::ScratchDirectory scratch;
    const std::string missing = scratch.path() + "/gone/vornd.status";
    const std::optional<std::string> noDirectory = replace_file(missing, "new\n");
    ASSERT_TRUE(noDirectory.has_value());
    EXPECT_NE(noDirectory->find(scratch.path() + "/gone/"), std::string::npos) << *noDirectory;
    // A directory in the file's place is not replaced, and nothing is left beside it.
    const std::string taken = scratch.path() + "/taken";
    ASSERT_EQ(::mkdir(taken.c_str(), 0755), 0);
    const std::optional<std::string> aDirectory = replace_file(taken, "new\n");
    ASSERT_TRUE(aDirectory.has_value());
    EXPECT_NE(aDirectory->find(taken + ": cannot be replaced"), std::string::npos) << *aDirectory;
    EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{"taken"});
}

} // namespace
} // namespace vorn::packet
