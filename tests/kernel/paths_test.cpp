#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "kernel/paths.h"
#include "scratch_root.h"

namespace {

using vorn::kernel::host_path;
using vorn::kernel::windows_path;
using vorn::test::ScratchRoot;

class PathsTest : public ::testing::Test {
protected:
    // An empty drive C: the case lookups below see only what each test puts there.
    void SetUp() override { std::filesystem::remove_all(m_root.drive_c() + "/WINDOWS"); }
    void TearDown() override {
        ::unsetenv("VORN_DRIVE_D");
        ::unsetenv("VORN_DRIVE_C");
    }
    ScratchRoot m_root;
};

TEST_F(PathsTest, DriveCIsBelowTheRootAndZIsTheHostRoot) {
    EXPECT_EQ(host_path("C:\\WINDOWS\\X.INI"), m_root.drive_c() + "/WINDOWS/X.INI");
    EXPECT_EQ(host_path("c:/windows/x.ini"), m_root.drive_c() + "/windows/x.ini");
    EXPECT_EQ(host_path("Z:\\etc\\hostname"), "/etc/hostname");
    EXPECT_EQ(host_path("C:\\"), m_root.drive_c());
}

TEST_F(PathsTest, DriveVariablesAddAndOverrideDrives) {
    EXPECT_FALSE(host_path("D:\\A").has_value());
    ::setenv("VORN_DRIVE_D", (m_root.root() + "/dee/").c_str(), 1);
    EXPECT_EQ(host_path("d:\\A"), m_root.root() + "/dee/A");
    ::setenv("VORN_DRIVE_C", (m_root.root() + "/other").c_str(), 1);
    EXPECT_EQ(host_path("C:\\A"), m_root.root() + "/other/A");
}

// Drive C from the settings a process may have: an empty one counts as unset.
TEST_F(PathsTest, DriveCFollowsTheSettingsThatAreSet) {
    const std::string root = m_root.root();
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string savedData = data != nullptr ? data : "";
    struct Case {
        const char* drive; // VORN_DRIVE_C, or null for unset
        std::string vornRoot;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, root, root + "/drive_c"},
        {"", root, root + "/drive_c"},
        {"/srv/c//", root, "/srv/c"},
        {nullptr, "", root + "/data/vorn/drive_c"},
    };
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drive != nullptr ? c.drive : "(unset)") + " " + c.vornRoot);
        if (c.drive != nullptr) {
            ::setenv("VORN_DRIVE_C", c.drive, 1);
        } else {
            ::unsetenv("VORN_DRIVE_C");
        }
        ::setenv("VORN_ROOT", c.vornRoot.c_str(), 1);
        EXPECT_EQ(vorn::kernel::drive_directory('c'), c.expected);
    }
    ::setenv("VORN_ROOT", root.c_str(), 1);
    if (data != nullptr) {
        ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

TEST_F(PathsTest, MissingExactCaseIsFoundIgnoringCase) {
    m_root.write("Windows/System/Qmdxvorn.ini", "x");
    EXPECT_EQ(host_path("C:\\WINDOWS\\SYSTEM\\QMDXVORN.INI"),
              m_root.drive_c() + "/Windows/System/Qmdxvorn.ini");
}

TEST_F(PathsTest, ExactCaseWinsOverOtherCases) {
    m_root.write("dir/FILE", "upper");
    m_root.write("dir/file", "lower");
    EXPECT_EQ(host_path("C:\\DIR\\file"), m_root.drive_c() + "/dir/file");
    EXPECT_EQ(host_path("C:\\DIR\\FILE"), m_root.drive_c() + "/dir/FILE");
}

TEST_F(PathsTest, ComponentsThatDoNotExistAreKeptAsWritten) {
    m_root.write("Prod/a.txt", "");
    EXPECT_EQ(host_path("C:\\PROD\\New\\Deeper.TXT"), m_root.drive_c() + "/Prod/New/Deeper.TXT");
}

TEST_F(PathsTest, DotsAndRepeatedSeparatorsAreResolved) {
    EXPECT_EQ(host_path("C:\\A\\.\\B\\..\\\\C"), m_root.drive_c() + "/A/C");
    EXPECT_EQ(host_path("C:\\..\\..\\A"), m_root.drive_c() + "/A");
}

TEST_F(PathsTest, RelativePathsStartAtTheCurrentDirectory) {
    m_root.write("work/Data.Bin", "");
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(m_root.drive_c() + "/work");
    auto relative = host_path("DATA.BIN");
    auto rooted = host_path("\\work");
    std::filesystem::current_path(previous);
    EXPECT_EQ(relative, std::filesystem::canonical(m_root.drive_c()).string() + "/work/Data.Bin");
    EXPECT_EQ(rooted, m_root.drive_c() + "/work");
}

TEST_F(PathsTest, HostPathsTurnBackUnderTheLongestMappedDrive) {
    EXPECT_EQ(windows_path(m_root.drive_c() + "/WINDOWS/SYSTEM"), "C:\\WINDOWS\\SYSTEM");
    EXPECT_EQ(windows_path(m_root.drive_c()), "C:\\");
    EXPECT_EQ(windows_path("/etc/hosts"), "Z:\\etc\\hosts");
    ::setenv("VORN_DRIVE_D", (m_root.drive_c() + "/sub").c_str(), 1);
    EXPECT_EQ(windows_path(m_root.drive_c() + "/sub/key.crt"), "D:\\key.crt");
    EXPECT_EQ(windows_path(m_root.drive_c() + "/subway"), "C:\\subway");
}

TEST_F(PathsTest, EmptyPathsAndUnmappedDrivesHaveNoHostPath) {
    EXPECT_FALSE(host_path("").has_value());
    EXPECT_FALSE(host_path("Q:\\X").has_value());
    EXPECT_FALSE(host_path("1:\\X").has_value());
}

TEST_F(PathsTest, TheWindowsDirectoryIsCreatedOnFirstUse) {
    auto windows = vorn::kernel::windows_directory();
    ASSERT_TRUE(windows.has_value());
    EXPECT_TRUE(std::filesystem::is_directory(*windows));
    EXPECT_EQ(*windows, m_root.drive_c() + "/WINDOWS");
}

// A name found ignoring case is remembered per directory; every change to the directory
// must still be seen, also one made within the same tick of the filesystem's clock as the
// reading (fresh) and one made after the directory had long been quiet (settled).
TEST_F(PathsTest, ChangesAfterACaseLookupAreSeen) {
    enum class Change { Rename, Add, Remove, ReplaceCase };
    struct Case {
        const char* what;
        Change change;
        const char* before; // the entry on disk before the change, or null
        const char* after;  // the one after it, or null
    };
    const Case cases[] = {
        {"rename", Change::Rename, "WinInit.Ini", "wININIT.ini"},
        {"add", Change::Add, nullptr, "WinInit.Ini"},
        {"remove", Change::Remove, "WinInit.Ini", nullptr},
        {"another case", Change::ReplaceCase, "WinInit.Ini", "WININIT.INi"},
    };
    for (bool settle : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (settle ? ", settled" : ", fresh"));
            std::filesystem::remove_all(m_root.drive_c() + "/Dir");
            m_root.write("Dir/other.txt", "");
            if (c.before != nullptr) {
                m_root.write(std::string("Dir/") + c.before, "x");
            }
            if (settle) {
                // Well past the margin the lookup gives the filesystem's clock.
                usleep(200 * 1000);
            }
            const std::string dir = m_root.drive_c() + "/Dir/";
            auto expected = [&](const char* name) {
                return dir + (name != nullptr ? name : "wininit.ini");
            };
            EXPECT_EQ(host_path("C:\\dir\\wininit.ini"), expected(c.before));
            EXPECT_EQ(host_path("C:\\dir\\wininit.ini"), expected(c.before));
            switch (c.change) {
            case Change::Rename:
            case Change::ReplaceCase:
                std::filesystem::rename(expected(c.before), expected(c.after));
                break;
            case Change::Add:
                m_root.write(std::string("Dir/") + c.after, "x");
                break;
            case Change::Remove:
                std::filesystem::remove(expected(c.before));
                break;
            }
            EXPECT_EQ(host_path("C:\\dir\\wininit.ini"), expected(c.after));
            // A name found nowhere is kept as written.
            EXPECT_EQ(host_path("C:\\DIR\\WININIT.INI"),
                      dir + (c.after != nullptr ? c.after : "WININIT.INI"));
        }
    }
}

TEST_F(PathsTest, ARemovedDirectoryIsNoLongerFound) {
    m_root.write("Gone/File.txt", "");
    EXPECT_EQ(host_path("C:\\GONE\\FILE.TXT"), m_root.drive_c() + "/Gone/File.txt");
    std::filesystem::remove_all(m_root.drive_c() + "/Gone");
    m_root.write("gONE/fILE.txt", "");
    EXPECT_EQ(host_path("C:\\GONE\\FILE.TXT"), m_root.drive_c() + "/gONE/fILE.txt");
}

// Once a directory's listing is trusted, it answers as the directory itself would: the
// name as written first, then one in another case, and a change is seen at once.
TEST_F(PathsTest, AListedDirectoryAnswersAsTheDirectoryWould) {
    m_root.write("Quiet/FILE", "upper");
    m_root.write("Quiet/file", "lower");
    m_root.write("Quiet/Other.txt", "");
    usleep(200 * 1000); // past the margin: the listing made below is trusted
    const std::string dir = m_root.drive_c() + "/Quiet/";
    for (int pass = 0; pass < 3; ++pass) { // scanned, listed, answered from the listing
        SCOPED_TRACE(pass);
        EXPECT_EQ(host_path("C:\\QUIET\\other.TXT"), dir + "Other.txt");
        EXPECT_EQ(host_path("C:\\quiet\\FILE"), dir + "FILE");
        EXPECT_EQ(host_path("C:\\quiet\\file"), dir + "file");
        EXPECT_EQ(host_path("C:\\QUIET\\missing.txt"), dir + "missing.txt");
    }
    m_root.write("Quiet/OTHER.TXT", "");
    EXPECT_EQ(host_path("C:\\QUIET\\OTHER.TXT"), dir + "OTHER.TXT");
    m_root.write("Quiet/Missing.Txt", "");
    EXPECT_EQ(host_path("C:\\QUIET\\missing.txt"), dir + "Missing.Txt");
}

// Of several names that differ from the one asked for only in case: the one in capitals,
// then the one in small letters, then the first listed; the same on a first lookup (which
// looks for the two spellings), a second (which lists the directory) and later ones
// (answered from the listing).
TEST_F(PathsTest, AmongOtherCasesCapitalsWinThenSmallLetters) {
    struct Case {
        const char* directory;
        std::vector<const char*> names;
        const char* found;
    };
    const Case cases[] = {
        {"Capitals", {"Wininit.ini", "WININIT.INI", "wininit.ini"}, "WININIT.INI"},
        {"Small", {"Wininit.ini", "wininit.ini", "wININIT.INI"}, "wininit.ini"},
        {"Mixed", {"wININIT.INi"}, "wININIT.INi"},
    };
    for (const Case& c : cases) {
        for (const char* name : c.names) {
            m_root.write(std::string(c.directory) + "/" + name, name);
        }
    }
    usleep(200 * 1000); // past the margin: the listings made below are trusted
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(pass);
            EXPECT_EQ(host_path(std::string("C:\\") + c.directory + "\\WinInit.Ini"),
                      m_root.drive_c() + "/" + c.directory + "/" + c.found);
        }
    }
}

// The Windows directory is made when its name is first asked for, for every drive C a
// process comes to use.
TEST_F(PathsTest, TheWindowsDirectoryIsMadeForEveryDriveC) {
    char name[MAX_PATH];
    EXPECT_EQ(GetWindowsDirectoryA(name, sizeof name), 10U);
    EXPECT_STREQ(name, "C:\\WINDOWS");
    EXPECT_TRUE(std::filesystem::is_directory(m_root.drive_c() + "/WINDOWS"));
    ::setenv("VORN_DRIVE_C", (m_root.root() + "/other").c_str(), 1);
    EXPECT_EQ(GetWindowsDirectoryA(name, sizeof name), 10U);
    EXPECT_TRUE(std::filesystem::is_directory(m_root.root() + "/other/WINDOWS"));
}

} // namespace
