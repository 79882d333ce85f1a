// vornboot carries out the pending operations in order with their flags, then the
// [Rename] lines of WININIT.INI in line order, and keeps WININIT.INI as WININIT.BAK.
#include <gtest/gtest.h>

#include <fstream>

#include "boot_fixture.h"
#include "operations.h"

namespace {

using vorn::test::ScratchRoot;

// Schedules one operation for the next start; a null `to` makes it a deletion, and `flags` are
// ORed onto MOVEFILE_DELAY_UNTIL_REBOOT.
void delay(const char* from, const char* to, DWORD flags = 0) {
    ASSERT_TRUE(MoveFileExA(from, to, MOVEFILE_DELAY_UNTIL_REBOOT | flags)) << from;
}

// Five operations go into the store. Two fail, so the status is 1. Even so, the store ends empty:
// a failed operation is reported once and not kept for a later start.
TEST(Vornboot, PendingOperationsInOrderWithTheirFlags) {
    ScratchRoot root;
    root.write("A.DLL", "new a");
    root.write("A.BFP", "old a");
    root.write("B.DLL", "keep b");
    root.write("B.NEW", "b");
    root.write("C.DLL", "replace c");
    root.write("C.NEW", "c");
    // The restoration pattern: the deletion must come first, because a plain move onto the
    // existing A.DLL would be refused like B's.
    delay("C:\\A.DLL", nullptr);
    delay("C:\\A.BFP", "C:\\A.DLL");
    // No MOVEFILE_REPLACE_EXISTING, so the existing B.DLL blocks the move and B.NEW stays where it
    // is.
    delay("C:\\B.NEW", "C:\\B.DLL");
    // With MOVEFILE_REPLACE_EXISTING the move overwrites C.DLL, which then holds "c".
    delay("C:\\C.NEW", "C:\\C.DLL", MOVEFILE_REPLACE_EXISTING);
    // The failure on a missing file is reported, and it does not stop the operations before it.
    delay("C:\\MISSING", nullptr);

    auto run = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "deleted C:\\A.DLL\n"
                          "moved C:\\A.BFP -> C:\\A.DLL\n"
                          "failed: move C:\\B.NEW -> C:\\B.DLL: the destination exists\n"
                          "moved C:\\C.NEW -> C:\\C.DLL\n"
                          "failed: delete C:\\MISSING: file not found\n");
    EXPECT_EQ(root.read("A.DLL"), "old a");
    EXPECT_FALSE(root.exists("A.BFP"));
    EXPECT_EQ(root.read("B.DLL"), "keep b");
    EXPECT_EQ(root.read("B.NEW"), "b");
    EXPECT_EQ(root.read("C.DLL"), "c");
    EXPECT_TRUE(vorn::kernel::read_pending_operations().empty());

    // Nothing is left pending, so a second start says nothing and exits 0.
    auto again = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output, "");
}

// Only [Rename] sections are read, in any letter case. NUL= means a deletion. Unlike a plain store
// move, a rename here overwrites its destination: X.BFP lands on the existing X.DLL. The next line
// then moves that X.DLL to Y.DLL, so Y.DLL ends with "old x".
TEST(Vornboot, WinInitRenamesInLineOrder) {
    ScratchRoot root;
    // The trailing zero bytes have no text after them, so no "text after the zero byte" line is
    // expected.
    const std::string wininit = "[CombineVxDs]\r\nC:\\KEEP.DLL=C:\\NOT.BFP\r\n"
                                "[Rename]\r\n"
                                "C:\\X.DLL=C:\\X.BFP\r\n"
                                "NUL=C:\\JUNK.TMP\r\n"
                                "C:\\Y.DLL=C:\\X.DLL\r\n"
                                "[rename]\r\n"
                                "C:\\Z.DLL=C:\\Z.BFN\r\n" +
                                std::string(4, '\0');
    root.write("WINDOWS/WININIT.INI", wininit);
    root.write("KEEP.DLL", "keep");
    root.write("NOT.BFP", "not");
    root.write("X.DLL", "new x");
    root.write("X.BFP", "old x");
    root.write("JUNK.TMP", "junk");
    root.write("Z.DLL", "new z");

    auto run = vorn::test::run_program({VORNBOOT_PROGRAM});
    // Status 1 comes only from Z.BFN, which does not exist.
    EXPECT_EQ(run.status, 1);
    // The renames are taken into the store first, so WININIT.INI is renamed before they run.
    EXPECT_EQ(run.output, "moved C:\\WINDOWS\\WININIT.INI -> C:\\WINDOWS\\WININIT.BAK\n"
                          "moved C:\\X.BFP -> C:\\X.DLL\n"
                          "deleted C:\\JUNK.TMP\n"
                          "moved C:\\X.DLL -> C:\\Y.DLL\n"
                          "failed: move C:\\Z.BFN -> C:\\Z.DLL: file not found\n");
    EXPECT_EQ(root.read("Y.DLL"), "old x");
    EXPECT_FALSE(root.exists("X.DLL"));
    EXPECT_FALSE(root.exists("JUNK.TMP"));
    // The missing source leaves the destination untouched.
    EXPECT_EQ(root.read("Z.DLL"), "new z");
    EXPECT_EQ(root.read("KEEP.DLL"), "keep");
    EXPECT_EQ(root.read("NOT.BFP"), "not");
    EXPECT_FALSE(root.exists("WINDOWS/WININIT.INI"));
    // WININIT.BAK keeps the exact bytes, zero bytes included.
    EXPECT_EQ(root.read("WINDOWS/WININIT.BAK"), wininit);
}

// The store moves FIRST to SECOND, and the WININIT.INI line then moves SECOND to THIRD. In the
// other order that line would find no SECOND, and THIRD would not get the payload.
TEST(Vornboot, PendingOperationsComeBeforeWinInit) {
    ScratchRoot root;
    root.write("FIRST", "payload");
    delay("C:\\FIRST", "C:\\SECOND");
    // The mixed-case name is still found as WININIT.INI.
    root.write("WINDOWS/WinInit.Ini", "[Rename]\r\nC:\\THIRD=C:\\SECOND\r\n");
    auto run = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(root.read("THIRD"), "payload");
    EXPECT_FALSE(root.exists("SECOND"));
}

// The command line: nothing but --dry-run carries anything out, and that one only says.
TEST(Vornboot, OptionsThatChangeNothing) {
    ScratchRoot root;
    vorn::test::Restoration{2, 2}.lay_out(root);
    // Each option below must leave this picture of the scratch root unchanged, pending store and
    // WININIT.INI entries included.
    auto before = vorn::test::snapshot(root.root());
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* output; // the start of standard output
    } cases[] = {
        {{"--help"}, 0, "Usage: vornboot [--dry-run]\n"},
        {{"--version"}, 0, "vornboot 1.0\n"},
        {{"--dry-run", "--help"}, 0, "Usage: vornboot"},
        {{"--frobnicate"}, 64, ""},
        {{"-h"}, 64, ""},
        {{"now"}, 64, ""},
        {{"--dry-run", "--bogus"}, 64, ""},
    };
    // Status 64 marks a usage error. "-h" and a bare word are refused. "--help" wins even after
    // "--dry-run".
    for (const Case& c : cases) {
        auto run = vorn::test::run_with(VORNBOOT_PROGRAM, c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0];
        // Only a prefix of the output is compared; for the empty prefix that check always holds,
        // so the usage errors are checked for empty output just below.
        EXPECT_EQ(run.output.substr(0, std::strlen(c.output)), c.output) << c.args[0];
        if (c.status == 64) {
            EXPECT_EQ(run.output, "") << "the usage goes to standard error";
        }
        EXPECT_EQ(vorn::test::snapshot(root.root()), before) << c.args[0];
    }
}

// A root that is not there holds nothing pending: nothing to say, nothing refused.
TEST(Vornboot, DryRunOfARootThatIsNotThere) {
    ScratchRoot root;
    ::setenv("VORN_ROOT", (root.root() + "/none").c_str(), 1);
    // A dry run of a root that does not exist must not create it; the check after the run confirms
    // this.
    auto dry = vorn::test::run_program({VORNBOOT_PROGRAM, "--dry-run"});
    EXPECT_EQ(dry.status, 0) << dry.output;
    EXPECT_EQ(dry.output, "");
    EXPECT_FALSE(std::filesystem::exists(root.root() + "/none"));
}

TEST(Vornboot, DryRunSaysExactlyWhatTheStartWouldSay) {
    ScratchRoot root;
    // R0 and R1 go through the store and R2 through WININIT.INI. After R1 is restored, the added
    // move of R0.DLL onto R1.DLL finds R1.DLL there and is refused.
    vorn::test::Restoration{2, 1}.lay_out(root);
    delay("C:\\SYS\\R0.DLL", "C:\\SYS\\R1.DLL"); // R1.DLL will exist: refused
    delay("C:\\NOWHERE.TMP", nullptr);
    root.write("WINDOWS/WININIT.INI", *root.read("WINDOWS/WININIT.INI") + "garbage\r\n");
    auto before = vorn::test::snapshot(root.root());

    auto dry = vorn::test::run_program({VORNBOOT_PROGRAM, "--dry-run"});
    // The dry run must leave every file and the store byte for byte as they were.
    EXPECT_EQ(vorn::test::snapshot(root.root()), before);
    auto real = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(dry.status, real.status);
    // Each line of the start, said of the future: "moved" becomes "would move".
    const std::pair<std::string, std::string> tenses[] = {{"moved ", "would move "},
                                                          {"deleted ", "would delete "},
                                                          {"emptied ", "would empty "},
                                                          {"failed: ", "would fail: "}};
    // Builds the expected dry-run output from the real start's output. Each line that starts with
    // a past-tense prefix is rewritten to its future form; rfind(did, 0) == 0 tests for that
    // prefix.
    std::string expected;
    std::istringstream lines(real.output);
    for (std::string line; std::getline(lines, line);) {
        for (const auto& [did, would] : tenses) {
            if (line.rfind(did, 0) == 0) {
                line = would + line.substr(did.size());
            }
        }
        expected += line + "\n";
    }
    EXPECT_EQ(dry.output, expected);
    EXPECT_NE(real.output.find("failed: move C:\\SYS\\R0.DLL -> C:\\SYS\\R1.DLL: the destination "
                               "exists\n"),
              std::string::npos)
        << real.output;
    EXPECT_NE(real.output.find("failed: line 3 of C:\\WINDOWS\\WININIT.INI: not a rename: "
                               "garbage\n"),
              std::string::npos)
        << real.output;
}

// WININIT.BAK cannot be made: the lines taken from WININIT.INI are never taken again, even
// after a writer adds to the file, and the dry run says so first.
TEST(Vornboot, WinInitThatCannotBeRenamedAwayIsEmptiedNotRepeated) {
    // WININIT.BAK is made a directory so that the rename of WININIT.INI fails. The start then
    // empties WININIT.INI instead, so its taken lines are not read again.
    ScratchRoot root;
    root.write("OLD.TMP", "junk");
    // A null destination schedules a deletion; 1 means the line was written.
    ASSERT_EQ(WinInitRename("C:\\OLD.TMP", nullptr), 1);
    std::filesystem::create_directories(root.on_c("WINDOWS/WININIT.BAK"));
    const std::string lines = "would delete C:\\OLD.TMP\n"
                              "would fail: move C:\\WINDOWS\\WININIT.INI -> "
                              "C:\\WINDOWS\\WININIT.BAK: access denied\n"
                              "would empty C:\\WINDOWS\\WININIT.INI, its renames taken\n";

    auto dry = vorn::test::run_program({VORNBOOT_PROGRAM, "--dry-run"});
    auto first = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(first.status, 1);
    EXPECT_FALSE(root.exists("OLD.TMP"));
    EXPECT_EQ(root.read("WINDOWS/WinInit.Ini"), ""); // as the extension names it
    EXPECT_EQ(dry.status, first.status);
    // Only the last two expected lines, as one adjacent block, are looked for, so where the "would
    // delete" line appears in the dry run is not pinned.
    EXPECT_NE(dry.output.find(lines.substr(lines.find('\n') + 1)), std::string::npos) << dry.output;
    EXPECT_NE(first.output.find("emptied C:\\WINDOWS\\WININIT.INI, its renames taken\n"),
              std::string::npos)
        << first.output;

    // A file made since under the old name stays; only the new line is carried out.
    root.write("OLD.TMP", "made since");
    root.write("NEW.TMP", "junk");
    ASSERT_EQ(WinInitRename("C:\\NEW.TMP", nullptr), 1);
    auto second = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(root.read("OLD.TMP"), "made since") << second.output;
    EXPECT_FALSE(root.exists("NEW.TMP")) << second.output;
}

// The start is the restart that was asked for: the requests are answered, in a real
// start only.
TEST(Vornboot, RestartRequestsAreAnsweredByTheStart) {
    ScratchRoot root;
    const std::string requests = root.root() + "/restart-requests";
    // The restart request leaves a record in restart-requests. A dry run must keep it; a real
    // start answers it, leaving the file empty or gone.
    ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
    const auto asked = ScratchRoot::read_host(requests);
    ASSERT_TRUE(asked && !asked->empty());
    EXPECT_EQ(vorn::test::run_program({VORNBOOT_PROGRAM, "--dry-run"}).status, 0);
    EXPECT_EQ(ScratchRoot::read_host(requests), asked);
    EXPECT_EQ(vorn::test::run_program({VORNBOOT_PROGRAM}).status, 0);
    EXPECT_EQ(ScratchRoot::read_host(requests).value_or(""), "");
}

// Writes bytes straight onto the end of the store, bypassing MoveFileExA, so that lines no writer
// would produce can be planted. The temporary stream is closed at the end of the statement.
void append_raw(const std::string& text) {
    std::ofstream(vorn::kernel::pending_operations_path(), std::ios::binary | std::ios::app)
        << text;
}

TEST(Vornboot, StoreLinesItCannotReadAreReportedNeverCarriedOut) {
    ScratchRoot root;
    root.write("KEEP.DLL", "keep");
    root.write("A.DLL", "a");
    root.write("B.DLL", "b");
    delay("C:\\A.DLL", nullptr);
    append_raw("0000000\tC:\\KEEP.DLL\t\n"); // seven digits
    append_raw("00000004\tC:\\KEEP.DLL\n");  // no destination field
    delay("C:\\B.DLL", nullptr);
    append_raw("00000004\tC:\\KEEP.DLL\tC:\\KEE"); // a writer that died part-way
    auto run = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(run.status, 1);
    const std::string store = vorn::kernel::pending_operations_path();
    EXPECT_EQ(run.output, "failed: line 5 of " + store +
                              ": cut short, not carried out: 00000004\tC:\\KEEP.DLL\tC:\\KEE\n"
                              "deleted C:\\A.DLL\n"
                              "failed: line 2 of " +
                              store +
                              ": cannot be read, not carried out: 0000000\tC:\\KEEP.DLL\t\n"
                              "failed: line 3 of " +
                              store +
                              ": cannot be read, not carried out: 00000004\tC:\\KEEP.DLL\n"
                              "deleted C:\\B.DLL\n");
    // No line naming KEEP.DLL is carried out, so KEEP.DLL keeps its contents and nothing named KEE
    // appears.
    EXPECT_EQ(root.read("KEEP.DLL"), "keep");
    EXPECT_FALSE(root.exists("KEE"));
    // Every line, unreadable ones included, is consumed: the store ends empty.
    EXPECT_EQ(ScratchRoot::read_host(store), "");
}

// Every exit status 1 comes with the line that says why, and a path without its drive is
// never resolved against wherever vornboot happens to run.
TEST(Vornboot, EveryFailureIsSaid) {
    // A relative name is refused, not resolved against the working directory, so KEEP.TMP stays.
    // In the third case, progress lines after the operation record it as begun and failed. The
    // start reports it again without retrying it.
    struct Case {
        const char* what;
        const char* store;
        const char* output;
    } cases[] = {
        {"relative source", "00000000\tKEEP.TMP\t\n",
         "failed: delete KEEP.TMP: not a full path, not carried out\n"},
        {"relative destination", "00000001\tC:\\KEEP.TMP\tKEEP.TMP\n",
         "failed: move C:\\KEEP.TMP -> KEEP.TMP: not a full path, not carried out\n"},
        {"failed in an earlier start, then killed",
         "00000000\tC:\\GONE.TMP\t\nbegin\t1\nfailed\t1\n",
         "failed: delete C:\\GONE.TMP: failed in an earlier start\n"},
    };
    for (const Case& c : cases) {
        ScratchRoot root;
        root.write("KEEP.TMP", "keep");
        append_raw(c.store);
        auto run = vorn::test::run_program({VORNBOOT_PROGRAM});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.output, c.output) << c.what;
        EXPECT_EQ(root.read("KEEP.TMP"), "keep") << c.what;
        // In every case the store is left empty.
        EXPECT_EQ(ScratchRoot::read_host(vorn::kernel::pending_operations_path()), "") << c.what;
    }
}

// CR, LF and mixed line ends all split lines. Line numbers count from the file's start, section
// headers included. For the zero byte case, [Rename] plus CRLF is 10 bytes and the NUL line is 14,
// so the zero byte sits at offset 24. The explicit length of 38 keeps the zero byte and the 13
// bytes after it, which a plain C string would drop.
TEST(Vornboot, WinInitLineEndsAndLinesItCannotCarryOut) {
    struct Case {
        const char* what;
        std::string text;
        std::string output;
    } cases[] = {
        {"CR only", "[Rename]\rC:\\A.DLL=C:\\A.BFP\rNUL=C:\\B.TMP\r",
         "moved C:\\A.BFP -> C:\\A.DLL\ndeleted C:\\B.TMP\n"},
        {"LF only", "[Rename]\nC:\\A.DLL=C:\\A.BFP\nNUL=C:\\B.TMP",
         "moved C:\\A.BFP -> C:\\A.DLL\ndeleted C:\\B.TMP\n"},
        {"mixed", "[Rename]\r\nC:\\A.DLL=C:\\A.BFP\n\rNUL=C:\\B.TMP\r\n",
         "moved C:\\A.BFP -> C:\\A.DLL\ndeleted C:\\B.TMP\n"},
        {"bad lines", "C:\\X=C:\\Y\r\n[Rename]\r\nC:\\A.DLL\r\n=C:\\B.TMP\r\nC:\\A.DLL=\r\n",
         "failed: line 1 of C:\\WINDOWS\\WININIT.INI: outside any section: C:\\X=C:\\Y\n"
         "failed: line 3 of C:\\WINDOWS\\WININIT.INI: not a rename: C:\\A.DLL\n"
         "failed: line 4 of C:\\WINDOWS\\WININIT.INI: a rename needs both names: =C:\\B.TMP\n"
         "failed: line 5 of C:\\WINDOWS\\WININIT.INI: a rename needs both names: C:\\A.DLL=\n"},
        {"text after a zero byte",
         std::string("[Rename]\r\nNUL=C:\\B.TMP\r\n\0NUL=C:\\A.DLL\r\n", 38),
         "failed: C:\\WINDOWS\\WININIT.INI: text after the zero byte at offset 24 is not read\n"
         "deleted C:\\B.TMP\n"},
    };
    for (const Case& c : cases) {
        ScratchRoot root;
        root.write("A.DLL", "new");
        root.write("A.BFP", "old");
        root.write("B.TMP", "junk");
        root.write("WINDOWS/WININIT.INI", c.text);
        auto run = vorn::test::run_program({VORNBOOT_PROGRAM});
        // Lines it cannot carry out are reported as WININIT.INI is read, before the rest.
        std::string problems;
        // Splits off the leading failure lines of the expected output, because problems found
        // while reading WININIT.INI are printed before the line that moves it to WININIT.BAK. This
        // split works only because each case lists its failures first.
        std::string operations = c.output;
        while (operations.rfind("failed", 0) == 0) {
            auto end = operations.find('\n') + 1;
            problems += operations.substr(0, end);
            operations.erase(0, end);
        }
        EXPECT_EQ(run.output, problems +
                                  "moved C:\\WINDOWS\\WININIT.INI -> C:\\WINDOWS\\WININIT.BAK\n" +
                                  operations)
            << c.what;
        bool failures = c.output.find("failed") != std::string::npos;
        // The status is 1 exactly when some failure line is expected.
        EXPECT_EQ(run.status, failures ? 1 : 0) << c.what;
        // WININIT.BAK keeps the original bytes, zero byte and odd line ends included.
        EXPECT_EQ(root.read("WINDOWS/WININIT.BAK"), c.text) << c.what;
    }
}

// Lines scheduled through WININIT.INI while starts run are carried out by one start or
// left for the next: none ends up unread in WININIT.BAK.
TEST(Vornboot, WinInitWrittenWhileStartsRun) {
    ScratchRoot root;
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        root.write("TMP/F" + std::to_string(i), "x");
    }
    // Flushed so that buffered output is not written again by the forked child.
    std::fflush(nullptr);
    pid_t writer = ::fork();
    // The writer schedules 300 deletions one at a time. It retries each up to 10000 times, 200
    // microseconds apart, while WinInitRename refuses with 0.
    if (writer == 0) {
        for (int i = 0; i < kFiles; ++i) {
            std::string file = "C:\\TMP\\F" + std::to_string(i);
            // Refused (0) while a start holds the file: the extension's caller would retry.
            for (int attempt = 0; attempt < 10000 && WinInitRename(file.c_str(), nullptr) == 0;
                 ++attempt) {
                ::usleep(200);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    // Starts run back to back for as long as the writer lives. WNOHANG lets the loop poll without
    // blocking.
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        vorn::test::run_program({VORNBOOT_PROGRAM});
    }
    // One more start picks up lines written after the last start in the loop began.
    vorn::test::run_program({VORNBOOT_PROGRAM});
    int left = 0;
    for (int i = 0; i < kFiles; ++i) {
        left += root.exists("TMP/F" + std::to_string(i)) ? 1 : 0;
    }
    // Any file left means a scheduled line was never carried out.
    EXPECT_EQ(left, 0);
}

} // namespace
