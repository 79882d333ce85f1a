// The trust rule for directories: every directory from the one given up to / is owned by
// this user or root and closed to others, a sticky shared one (/tmp) only directly above a
// closed directory; the directory itself is never a symbolic link. A refusal names the
// directory at fault and why.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "scratch_root.h"
#include "secure/trusted_directory.h"

namespace vorn::secure {
namespace {

constexpr uid_t kOtherUser = 65534; // nobody

struct Case {
    const char* what;
    // Lays it out under base and gives the directory to check; "" when it cannot be laid
    // out here.
    std::function<std::string(const std::string& base)> layout;
    const char* faulty; // the directory named in the refusal, under base; null: trusted
    const char* why;
};

std::string made(const std::string& path, mode_t mode) {
    std::filesystem::create_directories(path);
    return ::chmod(path.c_str(), mode) == 0 ? path : "";
}

TEST(TrustedDirectory, EveryDirectoryUpToTheRootIsChecked) {
    const Case cases[] = {
        {"a private directory under /tmp",
         [](const std::string& base) { return made(base + "/state", 0700); }, nullptr, ""},
        {"an ordinary directory in a private one",
         [](const std::string& base) { return made(base + "/a/state", 0755); }, nullptr, ""},
        {"itself writable by others",
         [](const std::string& base) { return made(base + "/state", 0777); }, "/state",
         "a directory writable by other users"},
        {"itself sticky and writable by others",
         [](const std::string& base) { return made(base + "/state", 01777); }, "/state",
         "a directory writable by other users"},
        {"itself writable by its group",
         [](const std::string& base) { return made(base + "/state", 0770); }, "/state",
         "a directory writable by other users"},
        {"inside a parent others can write",
         [](const std::string& base) {
             made(base + "/open/state", 0700);
             return made(base + "/open", 0777).empty() ? "" : base + "/open/state";
         },
         "/open", "a directory writable by other users"},
        {"inside a sticky parent, in a closed directory",
         [](const std::string& base) {
             made(base + "/shared/mine/state", 0700);
             made(base + "/shared/mine", 0711);
             return made(base + "/shared", 01777).empty() ? "" : base + "/shared/mine/state";
         },
         nullptr, ""},
        {"inside a sticky parent, through a link",
         [](const std::string& base) {
             made(base + "/real/state", 0700);
             made(base + "/shared", 01777);
             return ::symlink("../real", (base + "/shared/link").c_str()) == 0
                        ? base + "/shared/link/state"
                        : "";
         },
         "/shared", "a directory writable by other users"},
        {"a symbolic link to a private directory",
         [](const std::string& base) {
             made(base + "/real", 0700);
             return ::symlink("real", (base + "/state").c_str()) == 0 ? base + "/state" : "";
         },
         "/state", "a symbolic link, not a directory"},
        {"reached through a link to a directory others can write",
         [](const std::string& base) {
             made(base + "/open/state", 0700);
             made(base + "/open", 0777);
             return ::symlink("open", (base + "/link").c_str()) == 0 ? base + "/link/state" : "";
         },
         "/open", "a directory writable by other users"},
        {"reached through this user's link in a private directory",
         [](const std::string& base) {
             made(base + "/real/state", 0700);
             return ::symlink("real", (base + "/link").c_str()) == 0 ? base + "/link/state" : "";
         },
         nullptr, ""},
        {"a file",
         [](const std::string& base) {
             std::ofstream(base + "/state") << "x";
             return base + "/state";
         },
         "/state", "not a directory"},
        {"missing", [](const std::string& base) { return base + "/none/state"; }, "/none",
         "No such file or directory"},
        {"another user's",
         [](const std::string& base) {
             const std::string state = made(base + "/state", 0700);
             return ::geteuid() == 0 && ::chown(state.c_str(), kOtherUser, kOtherUser) == 0 ? state
                                                                                            : "";
         },
         "/state", "a directory owned by another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::ScratchDirectory scratch;
        const std::string directory = c.layout(scratch.path());
        if (directory.empty()) {
            continue; // another user's directory needs root
        }
        const auto why = untrusted_directory(directory);
        if (!c.faulty) {
            EXPECT_FALSE(why) << *why;
            continue;
        }
        ASSERT_TRUE(why);
        EXPECT_EQ(*why, scratch.path() + c.faulty + ": " + c.why);
    }
}

TEST(TrustedDirectory, ARelativePathIsCheckedFromTheRoot) {
    const test::ScratchDirectory scratch;
    const std::string open = made(scratch.path() + "/open", 0777);
    ASSERT_FALSE(open.empty());
    made(open + "/state", 0700);
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(open);
    const auto why = untrusted_directory("./state/../state");
    std::filesystem::current_path(before);
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, open + ": a directory writable by other users");
}

// A file's directory may be reached through this user's link (a data directory kept
// elsewhere); what the link leads to is held to the rule all the same.
TEST(TrustedDirectory, AFilesDirectoryMayBeReachedThroughTheUsersLink) {
    const test::ScratchDirectory scratch;
    const std::string real = made(scratch.path() + "/real", 0700);
    ASSERT_EQ(::symlink("real", (scratch.path() + "/data").c_str()), 0);
    EXPECT_FALSE(untrusted_directory_of(scratch.path() + "/data/store"));
    ASSERT_TRUE(untrusted_directory(scratch.path() + "/data"));
    ASSERT_EQ(::chmod(real.c_str(), 0777), 0);
    const auto why = untrusted_directory_of(scratch.path() + "/data/store");
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, real + ": a directory writable by other users");
}

} // namespace
} // namespace vorn::secure
