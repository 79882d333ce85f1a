// The kernel's own host file steps: what they make, copy and refuse.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "host_files.h"
#include "scratch_root.h"

namespace {

using vorn::kernel::canonical_path;
using vorn::kernel::copy_file_over;
using vorn::kernel::make_directories;
using vorn::kernel::parent_directory;
using vorn::kernel::read_whole_file;
using vorn::test::ScratchDirectory;

// The stream is a temporary, so it is flushed and closed at the end of its statement, before chmod
// runs. Setting the mode explicitly keeps it independent of the umask, which the copy test relies
// on. The ASSERT only returns from this helper, not from the calling test.
void write_file(const std::string& path, const std::string& contents, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << contents;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits. A regular file with st_mode 0100640 gives 0640. If stat fails, the zeroed struct makes the
// result 0.
mode_t mode_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A trailing separator is dropped before the parent is taken ("/a/b/" gives "/a/b"). The root is
// its own parent, and a bare name has an empty parent.
TEST(HostFiles, TheParentOfAPath) {
    const struct {
        const char* path;
        const char* parent;
    } cases[] = {
        {"/a/b/c.txt", "/a/b"}, {"/a", "/"},         {"/", "/"},
        {"name", ""},           {"dir/name", "dir"}, {"/a/b/", "/a/b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parent_directory(c.path), c.parent) << c.path;
    }
}

TEST(HostFiles, DirectoriesAreMadeWithEveryMissingOneAbove) {
    ScratchDirectory scratch;
    const std::string deep = scratch.path() + "/one/two/three";
    EXPECT_TRUE(make_directories(deep));
    EXPECT_TRUE(make_directories(deep));       // already there
    EXPECT_TRUE(make_directories(deep + "/")); // a trailing separator
    struct stat info {};
    ASSERT_EQ(::stat(deep.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // A file in the way is not a directory, and nothing is made past it.
    write_file(scratch.path() + "/file", "x");
    // "file" is a regular file, so no directory "below" can be made under it, and the call reports
    // failure.
    EXPECT_FALSE(make_directories(scratch.path() + "/file/below"));
    EXPECT_FALSE(make_directories(""));
}

TEST(HostFiles, AFileIsReadWholeOrNotAtAll) {
    ScratchDirectory scratch;
    const std::string big(100000, 'v');
    // The length argument keeps the embedded NUL in the string. The expected result therefore
    // checks that reading neither stops at a zero byte nor truncates a 100000-byte file.
    write_file(scratch.path() + "/big", big + std::string("\0end", 4));
    EXPECT_EQ(read_whole_file(scratch.path() + "/big"), big + std::string("\0end", 4));
    write_file(scratch.path() + "/empty", "");
    EXPECT_EQ(read_whole_file(scratch.path() + "/empty"), "");
    // A missing file and a directory both give nullopt, which keeps them apart from the empty
    // file's "".
    EXPECT_EQ(read_whole_file(scratch.path() + "/missing"), std::nullopt);
    EXPECT_EQ(read_whole_file(scratch.path()), std::nullopt); // a directory
}

TEST(HostFiles, ACopyTakesTheBytesAndPermissionsAndReplacesWhatWasThere) {
    ScratchDirectory scratch;
    const std::string from = scratch.path() + "/from";
    const std::string to = scratch.path() + "/to";
    const std::string contents = std::string(200000, 'a') + "tail";
    write_file(from, contents, 0640);
    // The destination already exists with mode 0600, so the check at 114 shows the copy takes the
    // source's 0640 rather than keeping the old mode.
    write_file(to, "a longer file that was there before and is replaced whole", 0600);
    ASSERT_TRUE(copy_file_over(from, to));
    EXPECT_EQ(read_whole_file(to), contents);
    EXPECT_EQ(mode_of(to), 0640U);
    EXPECT_EQ(read_whole_file(from), contents); // the source stays
}

TEST(HostFiles, ACopyIsRefusedOntoItselfOrFromOrOntoWhatIsNotAFile) {
    ScratchDirectory scratch;
    const std::string file = scratch.path() + "/file";
    write_file(file, "keep");
    const std::string link = scratch.path() + "/link";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    ::mkdir((scratch.path() + "/dir").c_str(), 0755);
    const struct {
        std::string from;
        std::string to;
        int error;
    } cases[] = {
        {file, file, EEXIST},
        {file, link, EEXIST}, // the same file by another name
        {scratch.path() + "/dir", scratch.path() + "/copy", EINVAL},
        {file, scratch.path() + "/dir", EISDIR},
        {scratch.path() + "/missing", scratch.path() + "/copy", ENOENT},
        {file, scratch.path() + "/no/such/dir/copy", ENOENT},
    };
    for (const auto& c : cases) {
        // errno is cleared for each case, so a value left by an earlier case cannot satisfy this
        // case's check.
        errno = 0;
        EXPECT_FALSE(copy_file_over(c.from, c.to)) << c.from << " -> " << c.to;
        EXPECT_EQ(errno, c.error) << c.from << " -> " << c.to;
    }
    // No refused case touched the source, including the copies onto itself directly or through the
    // link.
    EXPECT_EQ(read_whole_file(file), "keep");
}

TEST(HostFiles, CanonicalPathsResolveLinksAndDots) {
    ScratchDirectory scratch;
    // The expected path is built from the canonical scratch path, so the comparison holds even if
    // the scratch path itself passes through a link.
    const std::string real = *canonical_path(scratch.path());
    ::mkdir((scratch.path() + "/d").c_str(), 0755);
    ASSERT_EQ(::symlink((scratch.path() + "/d").c_str(), (scratch.path() + "/l").c_str()), 0);
    // The link is followed before ".." applies: "l" becomes "d", ".." returns to the scratch
    // directory, "l" becomes "d" again and "." stays, giving real + "/d".
    EXPECT_EQ(canonical_path(scratch.path() + "/l/../l/."), real + "/d");
    EXPECT_EQ(canonical_path(scratch.path() + "/missing"), std::nullopt);
}

TEST(HostFiles, TheWorkingDirectoryIsWhereTheProcessIs) {
    ScratchDirectory scratch;
    char before[4096];
    // The working directory is process-wide, so it is saved here and restored at 160 for the tests
    // that follow.
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(scratch.path().c_str()), 0);
    // The comparison is against the canonical path because the process's directory is reported in
    // its resolved form.
    EXPECT_EQ(vorn::kernel::working_directory(), canonical_path(scratch.path()));
    ASSERT_EQ(::chdir(before), 0);
}

} // namespace
