// The whole uninstallation as a user runs it: UNINST.EXE -c"C:\PROD\PURGEX32.DLL" as a
// real process, then vornboot as the next start, for each platform family.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <vector>

#include "../boot/boot_fixture.h"
#include "exclusive_holder.h"
#include "kernel/paths.h"
#include "kernel/pending.h"

namespace {

using vorn::kernel::read_pending_operations;
using vorn::test::ScratchRoot;

// One file that setup replaced, paired with the backup of what it replaced; the test tells them
// apart by content, "product" for the file and "original" for the backup.
struct Replaced {
    const char* file;   // relative to drive C
    const char* backup; // the backup setup left beside it
};

// The order here fixes the expected order of both results: the pending operations on NT in this
// order, and the WININIT.INI lines on Windows95 in reverse.
const Replaced kReplaced[] = {
    {"WINDOWS/SYSTEM/ZELQ.386", "WINDOWS/SYSTEM/ZELQ386.BFP"},
    {"WINDOWS/SYSTEM/ZELQ.VXD", "WINDOWS/SYSTEM/ZELQVXD.BFN"},
    {"WINDOWS/DRIVERS/Zelq.Vxd", "WINDOWS/DRIVERS/Zelq.BFP"},
    {"WINDOWS/SYSTEM/SAMPLE.DLL", "WINDOWS/SYSTEM/SAMPLE.BFP"},
};

// Prefixes drive C and turns every slash into a backslash, keeping case. For example,
// "WINDOWS/DRIVERS/Zelq.Vxd" becomes "C:\WINDOWS\DRIVERS\Zelq.Vxd".
std::string windows_form(const std::string& relative) {
    std::string path = "C:\\" + relative;
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

// A section that is already there before the uninstallation; the expected file keeps it in front
// of the added [Rename] section, so the file must be added to, not overwritten.
const std::string kOldWinInit = "[CombineVxDs]\r\nvmm=1\r\n";

// The parameter is true for the NT family and false for Windows95, as the instantiation's names
// show.
class Uninstall : public ::testing::TestWithParam<bool> {
protected:
    bool nt() const { return GetParam(); }

    void SetUp() override {
        // Only the Windows95 family selects the platform through VORN_PLATFORM and starts with an
        // existing WININIT.INI.
        if (!nt()) {
            ::setenv("VORN_PLATFORM", "windows", 1);
            m_root.write("WINDOWS/WININIT.INI", kOldWinInit);
        }
        std::string list = "[uninstall]\r\n";
        // File keys are numbered from 1 by pre-increment, giving File1 to File4 in kReplaced's
        // order.
        int number = 0;
        for (const Replaced& r : kReplaced) {
            m_root.write(r.file, std::string("product ") + r.file);
            m_root.write(r.backup, std::string("original ") + r.file);
            list += "File" + std::to_string(++number) + "=" + windows_form(r.file) + "\r\n";
        }
        // Product entries are listed with each file before its directory, and the expected output
        // reports them in this same order.
        list += "[files]\r\n"
                "1=C:\\PROD\\APP.EXE\r\n"
                "2=C:\\PROD\\DATA\\APP.DAT\r\n"
                "3=C:\\PROD\\DATA\r\n";
        m_root.write("PROD/UNINSTAL.INI", list);
        m_root.write("PROD/APP.EXE", "app");
        m_root.write("PROD/DATA/APP.DAT", "data");
        // The uninstaller and its library sit in PROD itself, which the test later expects to be
        // gone with them.
        std::filesystem::copy_file(UNINST_PROGRAM, m_root.on_c("PROD/UNINST.EXE"));
        std::filesystem::copy_file(PURGEX32_LIBRARY, m_root.on_c("PROD/PURGEX32.DLL"));
    }

    ScratchRoot m_root;
};

TEST_P(Uninstall, RestoresEveryReplacedFileAtTheNextStart) {
    // The option is written with the path joined straight to -c, without a blank.
    auto run =
        vorn::test::run_program({m_root.on_c("PROD/UNINST.EXE"), "-cC:\\PROD\\PURGEX32.DLL"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "removed C:\\PROD\\APP.EXE\n"
                          "removed C:\\PROD\\DATA\\APP.DAT\n"
                          "removed C:\\PROD\\DATA\n");

    if (nt()) {
        // NT expects two delayed operations for each replaced file: a delete (no destination)
        // followed by moving the backup onto the file. They are compared pairwise, so both order
        // and count matter.
        std::vector<vorn::kernel::PendingOperation> expected;
        for (const Replaced& r : kReplaced) {
            expected.push_back({MOVEFILE_DELAY_UNTIL_REBOOT, windows_form(r.file), std::nullopt});
            expected.push_back(
                {MOVEFILE_DELAY_UNTIL_REBOOT, windows_form(r.backup), windows_form(r.file)});
        }
        auto operations = read_pending_operations();
        ASSERT_EQ(operations.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(operations[i].flags, expected[i].flags) << i;
            EXPECT_EQ(operations[i].source, expected[i].source) << i;
            EXPECT_EQ(operations[i].destination, expected[i].destination) << i;
        }
    } else {
        // Each call inserts its line right after the header: the last entry comes first.
        std::string lines;
        for (auto r = std::rbegin(kReplaced); r != std::rend(kReplaced); ++r) {
            lines += windows_form(r->file) + "=";
            lines += windows_form(r->backup) + "\r\n";
        }
        EXPECT_EQ(m_root.read("WINDOWS/WININIT.INI"), kOldWinInit + "[Rename]\r\n" + lines);
        EXPECT_TRUE(read_pending_operations().empty());
    }

    // The restart request file must hold exactly one line, so one request per run. Its flag text
    // is matched as written, and the shutdown privilege state depends on the family.
    auto restart = ScratchRoot::read_host(m_root.root() + "/restart-requests");
    ASSERT_TRUE(restart);
    EXPECT_EQ(std::count(restart->begin(), restart->end(), '\n'), 1);
    EXPECT_NE(restart->find(" reboot flags=0x2 "), std::string::npos) << *restart;
    EXPECT_NE(restart->find(nt() ? "shutdown-privilege=enabled" : "shutdown-privilege=disabled"),
              std::string::npos)
        << *restart;

    // The uninstaller's own files and their directory go at once, while every replaced file still
    // holds product content until the next start.
    for (const char* name : {"UNINST.EXE", "UNINSTAL.INI", "PURGEX32.DLL"}) {
        EXPECT_FALSE(m_root.exists(std::string("PROD/") + name)) << name;
    }
    EXPECT_FALSE(m_root.exists("PROD"));
    for (const Replaced& r : kReplaced) {
        EXPECT_EQ(m_root.read(r.file), std::string("product ") + r.file) << "nothing moves yet";
    }

    // Running vornboot stands for the next start: it carries out what was scheduled, leaving each
    // file with the original content and no backup. On Windows95 it also leaves WININIT.INI
    // renamed to WININIT.BAK.
    auto boot = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(boot.status, 0) << boot.output;
    for (const Replaced& r : kReplaced) {
        EXPECT_EQ(m_root.read(r.file), std::string("original ") + r.file);
        EXPECT_FALSE(m_root.exists(r.backup)) << r.backup;
    }
    if (!nt()) {
        EXPECT_FALSE(m_root.exists("WINDOWS/WININIT.INI"));
        EXPECT_TRUE(m_root.exists("WINDOWS/WININIT.BAK"));
    }
}

// Names the instances NT and Windows95.
INSTANTIATE_TEST_SUITE_P(Families, Uninstall, ::testing::Values(true, false),
                         [](const auto& family) { return family.param ? "NT" : "Windows95"; });

// The option spells the directory "Program Files" while the host directory was written as "PROGRAM
// FILES". Success here means the uninstaller's directory is matched despite the case and the
// blank. Only PROD is removed and its parent stays.
TEST(UninstallHost, DirectoryWithBlanks) {
    ScratchRoot root;
    root.write("PROGRAM FILES/PROD/UNINSTAL.INI", "[uninstall]\r\n");
    std::filesystem::copy_file(UNINST_PROGRAM, root.on_c("PROGRAM FILES/PROD/UNINST.EXE"));
    std::filesystem::copy_file(PURGEX32_LIBRARY, root.on_c("PROGRAM FILES/PROD/PURGEX32.DLL"));
    auto run = vorn::test::run_with(root.on_c("PROGRAM FILES/PROD/UNINST.EXE"),
                                    {"-cC:\\Program Files\\PROD\\PURGEX32.DLL"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(root.exists("PROGRAM FILES/PROD"));
    EXPECT_TRUE(root.exists("PROGRAM FILES"));
}

// There are three failures, one per reason: GONE.TXT never existed, IN USE.DAT is held open
// exclusively, and so APP still holds a file. Any failure gives status 1, yet the uninstaller's
// directory is still removed and a restart is still asked for.
TEST(UninstallHost, ProductFileThatStaysIsReportedAndTheRestGoesOn) {
    ScratchRoot root;
    root.write("APP/IN USE.DAT", "busy");
    root.write("PROD/UNINSTAL.INI", "[files]\r\n"
                                    "1=C:\\APP\\GONE.TXT\r\n"
                                    "2=C:\\APP\\IN USE.DAT\r\n"
                                    "3=C:\\APP\r\n");
    std::filesystem::copy_file(UNINST_PROGRAM, root.on_c("PROD/UNINST.EXE"));
    std::filesystem::copy_file(PURGEX32_LIBRARY, root.on_c("PROD/PURGEX32.DLL"));
    vorn::test::ExclusiveHolder holder("C:\\APP\\IN USE.DAT");
    ASSERT_TRUE(holder.holding());
    auto run = vorn::test::run_program({root.on_c("PROD/UNINST.EXE"), "-cC:\\PROD\\PURGEX32.DLL"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "not removed: C:\\APP\\GONE.TXT: file not found\n"
                          "not removed: C:\\APP\\IN USE.DAT: in use by another program\n"
                          "not removed: C:\\APP: directory not empty\n");
    EXPECT_EQ(root.read("APP/IN USE.DAT"), "busy");
    EXPECT_FALSE(root.exists("PROD"));
    EXPECT_TRUE(root.exists("../restart-requests"));
}

// Runs the built program where no PURGEX32.DLL lies beside it, first with no option and then with
// an option naming a library that was never copied. Both runs must end with status 2, touch
// nothing and request no restart.
TEST(UninstallHost, NothingHappensWithoutItsLibrary) {
    ScratchRoot root;
    root.write("PROD/APP.EXE", "app");
    root.write("PROD/UNINSTAL.INI", "[files]\r\n1=C:\\PROD\\APP.EXE\r\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"-cC:\\PROD\\PURGEX32.DLL"}}) {
        auto run = vorn::test::run_with(UNINST_PROGRAM, args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(root.read("PROD/APP.EXE"), "app");
        EXPECT_FALSE(root.exists("../restart-requests"));
    }
}

// An uninstaller directory (relative to drive C) as setup leaves it, with one product file
// and one replaced file, and a picture of drive C and the platform's state before.
struct Installed {
    // The snapshot is taken after every file, including the copied programs, is in place.
    // unchanged() therefore compares the whole tree under the root against this moment.
    Installed(const ScratchRoot& root, const std::string& directory) : m_root(root) {
        root.write(directory + "/UNINSTAL.INI", "[uninstall]\r\nFile1=C:\\SYS\\R.DLL\r\n"
                                                "[files]\r\n1=C:\\APP\\APP.EXE\r\n");
        root.write("APP/APP.EXE", "app");
        root.write("SYS/R.DLL", "product");
        root.write("SYS/R.BFP", "original");
        std::filesystem::copy_file(UNINST_PROGRAM, root.on_c(directory + "/UNINST.EXE"));
        std::filesystem::copy_file(PURGEX32_LIBRARY, root.on_c(directory + "/PURGEX32.DLL"));
        program = root.on_c(directory + "/UNINST.EXE");
        before = vorn::test::snapshot(root.root());
    }
    bool unchanged() const { return vorn::test::snapshot(m_root.root()) == before; }

    std::string program;
    std::map<std::string, std::string> before;

private:
    // This is a reference, so the ScratchRoot must outlive the Installed object; each test
    // declares the root first.
    const ScratchRoot& m_root;
};

TEST(UninstallHost, QuotedAndUnquotedOptionRestoreAndRemove) {
    for (const char* argument : {"-cC:\\PROD\\PURGEX32.DLL", "-c\"C:\\PROD\\PURGEX32.DLL\"",
                                 "-c\"C:\\PROD\\PURGEX32.DLL\"", "-cC:\\PROD\\PURGEX32.DLL -y"}) {
        ScratchRoot root;
        Installed installed(root, "PROD");
        std::vector<std::string> args = {argument};
        // The last form stands for two words, so it is passed as two separate arguments.
        if (std::string(argument).find(" -y") != std::string::npos) {
            args = {"-cC:\\PROD\\PURGEX32.DLL", "-y"};
        }
        auto run = vorn::test::run_with(installed.program, args);
        EXPECT_EQ(run.status, 0) << argument << "\n" << run.output;
        EXPECT_EQ(run.output, "removed C:\\APP\\APP.EXE\n") << argument;
        EXPECT_FALSE(root.exists("PROD")) << argument;
        // Two operations: deleting R.DLL and moving R.BFP onto it.
        EXPECT_EQ(read_pending_operations().size(), 2U) << argument;
        auto boot = vorn::test::run_program({VORNBOOT_PROGRAM});
        EXPECT_EQ(boot.status, 0) << boot.output;
        EXPECT_EQ(root.read("SYS/R.DLL"), "original") << argument;
    }
}

// The unit's lines that start with key=, each without it and with %h made home.
std::vector<std::string> unit_values(const std::string& key, const std::string& home) {
    std::vector<std::string> values;
    std::istringstream unit(ScratchRoot::read_host(VORNBOOT_USER_UNIT).value_or(""));
    for (std::string line; std::getline(unit, line);) {
        // rfind from position 0 only tests whether the line starts with "key=".
        if (line.rfind(key + "=", 0) != 0) {
            continue;
        }
        line.erase(0, key.size() + 1);
        for (auto at = line.find("%h"); at != std::string::npos; at = line.find("%h")) {
            line.replace(at, 2, home);
        }
        values.push_back(line);
    }
    return values;
}

// A user's uninstallation schedules into the user's own root; the user unit, run as the
// user's manager would run it (its environment, its command with the program of this
// build), restores the files.
TEST(UninstallHost, AUsersUninstallationIsCarriedOutByTheUserUnit) {
    ScratchRoot root;
    Installed installed(root, "PROD");
    // The scratch root is where the user's data directory keeps the platform.
    const std::string home = root.root() + "/home";
    std::filesystem::create_directories(home + "/.local/share");
    std::filesystem::create_directory_symlink(root.root(), home + "/.local/share/vorn");
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("VORN_ROOT");
    auto run = vorn::test::run_with(installed.program, {"-cC:\\PROD\\PURGEX32.DLL"});
    EXPECT_EQ(run.status, 0) << run.output;
    // Right after the uninstallation nothing has moved yet.
    EXPECT_EQ(root.read("SYS/R.DLL"), "product");

    std::vector<std::string> environment = unit_values("Environment", home);
    ASSERT_EQ(environment.size(), 1U);
    ASSERT_EQ(environment[0].rfind("VORN_ROOT=", 0), 0U) << environment[0];
    ::setenv("VORN_ROOT", environment[0].substr(10).c_str(), 1);
    std::vector<std::string> command = unit_values("ExecStart", home);
    ASSERT_EQ(command.size(), 1U);
    // Only the command's last path component is checked; the boot then runs this build's vornboot.
    ASSERT_EQ(command[0].substr(command[0].rfind('/')), "/vornboot");
    auto boot = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(boot.status, 0) << boot.output;
    EXPECT_EQ(root.read("SYS/R.DLL"), "original");
    EXPECT_FALSE(root.exists("SYS/R.BFP"));
}

// Where the extension would read the command line otherwise than uninst, nothing is done:
// no library loaded, no file removed, nothing scheduled, no restart asked for.
TEST(UninstallHost, CommandLineTheExtensionWouldReadOtherwiseChangesNothing) {
    // The 130-character directory appears both in the program's path and in the option, which
    // alone is 148 characters, so the whole command line passes 259.
    const std::string longName(130, 'D');
    struct Case {
        const char* what;
        std::string directory; // relative to drive C
        std::string argument;
    } cases[] = {
        {"a command line over 259 characters", longName, "-cC:\\" + longName + "\\PURGEX32.DLL"},
        {"-c in the program's own path", "PROD-cfg", "-cC:\\PROD-cfg\\PURGEX32.DLL"},
        {"no directory in the value", "PROD", "-cPURGEX32.DLL"},
        {"the value apart from the option", "PROD", "-c"},
    };
    for (const Case& c : cases) {
        ScratchRoot root;
        Installed installed(root, c.directory);
        std::vector<std::string> args = {c.argument};
        // With a bare -c, the path follows as its own argument.
        if (c.argument == "-c") {
            args.push_back("C:\\PROD\\PURGEX32.DLL");
        }
        auto run = vorn::test::run_with(installed.program, args);
        EXPECT_EQ(run.status, 2) << c.what;
        EXPECT_EQ(run.output, "") << c.what;
        // The tree must match the snapshot exactly, so not even the uninstaller's own files may
        // go.
        EXPECT_TRUE(installed.unchanged()) << c.what;
    }
}

// Code page 932: "PROD" and the character 0x95 0x5C (U+8868), whose trail byte is a
// backslash, is one directory, "PROD" and U+8868 on the host, whether the platform made it or
// the shell did, and whether the option comes in the code page or typed in UTF-8.
TEST(UninstallHost, DoubleByteDirectoryWithABackslashTrailByte) {
    const std::string inCodePage = "PROD\x95\x5C";
    const std::string inUtf8 = "PROD\xE8\xA1\xA8";
    for (const bool byShell : {false, true}) {
        SCOPED_TRACE(byShell ? "made and named in UTF-8" : "made and named in the code page");
        ScratchRoot root;
        ::setenv("VORN_CODEPAGE", "932", 1);
        // The shell's case makes the directory with the host's UTF-8 name. The platform's case
        // creates it through CreateDirectoryA with the code page spelling, so the directory
        // Installed fills must be the same either way.
        if (byShell) {
            std::filesystem::create_directories(root.on_c(inUtf8));
        } else {
            ASSERT_TRUE(CreateDirectoryA(("C:\\" + inCodePage).c_str(), nullptr));
        }
        Installed installed(root, inUtf8);
        // The option is spelled the same way the directory was made.
        const std::string directory = byShell ? inUtf8 : inCodePage;
        auto run =
            vorn::test::run_program({installed.program, "-cC:\\" + directory + "\\PURGEX32.DLL"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "removed C:\\APP\\APP.EXE\n");
        EXPECT_FALSE(std::filesystem::exists(root.on_c(inUtf8)));
        EXPECT_EQ(read_pending_operations().size(), 2U);
        auto boot = vorn::test::run_program({VORNBOOT_PROGRAM});
        EXPECT_EQ(boot.status, 0) << boot.output;
        EXPECT_EQ(root.read("SYS/R.DLL"), "original");
        ::unsetenv("VORN_CODEPAGE");
    }
}

// UNINSTAL.INI keeps the code page's bytes ("C:\Büro" in 1252); the file is the UTF-8
// name on the host, and uninst reports it in the locale's encoding.
TEST(UninstallHost, ProductFilesListedInTheCodePageAreFoundAndShownInUtf8) {
    ScratchRoot root;
    Installed installed(root, "PROD");
    // This replaces Installed's UNINSTAL.INI, leaving only product files to remove and nothing to
    // schedule. The listed path is in code page bytes, while the file on the host is written under
    // its UTF-8 name.
    root.write("PROD/UNINSTAL.INI", "[files]\r\n1=C:\\B\xFCro\\APP.EXE\r\n2=C:\\B\xFCro\r\n");
    root.write("B\xC3\xBCro/APP.EXE", "app");
    auto run = vorn::test::run_with(installed.program, {"-cC:\\PROD\\PURGEX32.DLL"});
    EXPECT_EQ(run.status, 0) << run.output;
    // The output is expected in UTF-8 bytes, not in the code page bytes the INI file holds.
    EXPECT_EQ(run.output, "removed C:\\B\xC3\xBCro\\APP.EXE\nremoved C:\\B\xC3\xBCro\n");
    EXPECT_FALSE(root.exists("B\xC3\xBCro"));
}

TEST(UninstallHost, HelpAndVersion) {
    ScratchRoot root;
    auto help = vorn::test::run_program({UNINST_PROGRAM, "--help"});
    EXPECT_EQ(help.status, 0);
    // Only the start of the help text is fixed; the version line must match in full.
    EXPECT_EQ(help.output.rfind("Usage: uninst -c", 0), 0U) << help.output;
    auto version = vorn::test::run_program({UNINST_PROGRAM, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "uninst 1.0\n");
}

} // namespace
