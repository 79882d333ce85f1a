// A start cut short while it takes WININIT.INI's renames into the store (a file-size limit
// at every byte, kills at random moments of a large file) and then run again carries out
// every rename exactly once. The renames come in pairs, T=S then S=U, so that one lost
// leaves T missing and one carried out twice leaves U's contents in T.
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "boot.h"
#include "boot_fixture.h"
#include "small_disk.h"

namespace {

using vorn::test::Restoration;
using vorn::test::ScratchRoot;

struct Pairs {
    int count = 0;

    // Fifty pairs to a directory: a name is looked up without regard to case, which
    // reads its directory.
    static std::string name(char kind, int i) {
        return "D" + std::to_string(i / 50) + "/" + std::string(1, kind) + std::to_string(i);
    }
    static std::string windows(char kind, int i) {
        return Restoration::windows("R/" + name(kind, i));
    }

    void lay_out(const ScratchRoot& root) const {
        std::string wininit = "[Rename]\r\n";
        for (int i = 0; i < count; ++i) {
            root.write("R/" + name('S', i), "s" + std::to_string(i));
            root.write("R/" + name('U', i), "u" + std::to_string(i));
            wininit += windows('T', i) + "=" + windows('S', i) + "\r\n";
            wininit += windows('S', i) + "=" + windows('U', i) + "\r\n";
        }
        root.write("WINDOWS/WININIT.INI", wininit);
    }

    // The number of pairs not carried out exactly once (first one named in the failure).
    int wrong(const ScratchRoot& root, const std::string& when) const {
        int wrong = 0;
        for (int i = 0; i < count; ++i) {
            bool once = root.read("R/" + name('T', i)) == "s" + std::to_string(i) &&
                        root.read("R/" + name('S', i)) == "u" + std::to_string(i) &&
                        !root.exists("R/" + name('U', i));
            if (!once && wrong++ == 0) {
                ADD_FAILURE() << when << ": pair " << i << " not carried out exactly once";
            }
        }
        EXPECT_FALSE(root.exists("WINDOWS/WININIT.INI")) << when;
        EXPECT_TRUE(vorn::kernel::read_pending_operations().empty()) << when;
        return wrong;
    }
};

struct CutStart {
    int status = -1; // -1: ended by a signal
    std::string output;
};

// A start whose files may not grow beyond `limit` bytes; with SIGXFSZ ignored its writes
// fail (EFBIG), otherwise the signal kills it at the cut.
CutStart start_with_file_size_limit(rlim_t limit, bool killed) {
    std::fflush(nullptr);
    int lines[2];
    if (::pipe(lines) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(lines[0]);
        std::signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
        rlimit cut{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &cut);
        vorn::boot::Report report(::fdopen(lines[1], "w"), false);
        ::_exit(vorn::boot::run_next_start(report) == 0 ? 0 : 1);
    }
    ::close(lines[1]);
    CutStart start;
    char chunk[4096];
    for (ssize_t got; (got = ::read(lines[0], chunk, sizeof chunk)) > 0;) {
        start.output.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(lines[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    start.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return start;
}

// What a start may change: the store (made, empty, by any start), WININIT.INI and the
// names in the renames' directory. The next version of the store that a start killed
// while writing it leaves is not part of it: nothing reads that.
std::map<std::string, std::string> state(const ScratchRoot& root) {
    std::map<std::string, std::string> files;
    files["store"] = ScratchRoot::read_host(vorn::kernel::pending_operations_path()).value_or("");
    files["WININIT.INI"] = root.read("WINDOWS/WININIT.INI").value_or("<none>");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.on_c("R"))) {
        files[entry.path().string()] = "";
    }
    return files;
}

// The limit rises a byte at a time until the import goes through. A start cut anywhere
// before must leave every file, the store and WININIT.INI as they were, and say that it
// failed; a start from an unchanged state is the fresh start run at the end. Any other
// state is started again and must come out right.
void cut_at_every_byte(bool killed) {
    const Pairs pairs{150}; // 300 lines
    auto root = std::make_unique<ScratchRoot>();
    pairs.lay_out(*root);
    auto before = state(*root);
    for (rlim_t limit = 0;; ++limit) {
        CutStart cut = start_with_file_size_limit(limit, killed);
        if (state(*root) == before) {
            EXPECT_NE(cut.status, 0) << "cut at " << limit << " yet it says it succeeded";
            if (!killed) {
                EXPECT_NE(cut.output.find("failed: record the renames of "
                                          "C:\\WINDOWS\\WININIT.INI"),
                          std::string::npos)
                    << "cut at " << limit << ":\n"
                    << cut.output;
            }
            continue;
        }
        bool importDone = !root->exists("WINDOWS/WININIT.INI");
        auto again = vorn::test::run_program({VORNBOOT_PROGRAM});
        EXPECT_EQ(pairs.wrong(*root, "cut at " + std::to_string(limit)), 0) << again.output;
        if (importDone || ::testing::Test::HasFailure()) {
            break;
        }
        root = std::make_unique<ScratchRoot>();
        pairs.lay_out(*root);
    }
    ScratchRoot fresh;
    pairs.lay_out(fresh);
    auto start = vorn::test::run_program({VORNBOOT_PROGRAM});
    EXPECT_EQ(start.status, 0) << start.output;
    EXPECT_EQ(pairs.wrong(fresh, "an uncut start"), 0);
}

// Thousands of starts: under the sanitizers each is many times slower, past what the small
// disk allows its body. The plain and the 32-bit suites run them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr const char* kSanitizedWhy =
    "thousands of starts under the sanitizers outlast the small disk; the plain and 32-bit "
    "suites run this";

// On a tmpfs of its own, so that thousands of starts do not wait for the disk; its scratch
// roots are made there, and it hides nothing else (the build tree may be under /tmp).
void cut_at_every_byte_on_a_tmpfs(bool killed) {
    const vorn::test::ScratchDirectory disk;
    VORN_ON_SMALL_DISK(disk.path(), 64 << 20, [&] {
        vorn::test::ScratchDirectory::make_under(disk.path());
        cut_at_every_byte(killed);
    });
}

TEST(TornImport, FileSizeLimitAtEveryByteWritesFail) {
    if (kSanitized) {
        GTEST_SKIP() << kSanitizedWhy;
    }
    cut_at_every_byte_on_a_tmpfs(false);
}

TEST(TornImport, FileSizeLimitAtEveryByteKills) {
    if (kSanitized) {
        GTEST_SKIP() << kSanitizedWhy;
    }
    cut_at_every_byte_on_a_tmpfs(true);
}

// The program itself, killed at random moments while it takes a large WININIT.INI and
// carries it out, then run again until it finishes. On a tmpfs, so that the many
// operations' syncs do not wear the disk.
TEST(TornImport, KillsAtRandomMomentsOfALargeFile) {
    if (kSanitized) {
        GTEST_SKIP() << kSanitizedWhy;
    }
    ScratchRoot root;
    VORN_ON_SMALL_DISK(root.root(), 512 << 20, [&] {
        std::filesystem::create_directories(root.drive_c() + "/WINDOWS");
        const Pairs pairs{15000};
        pairs.lay_out(root);
        const int kills =
            vorn::test::kill_at_random_moments(VORNBOOT_PROGRAM, 40, 150000, 20261213);
        auto last = vorn::test::run_program({VORNBOOT_PROGRAM});
        EXPECT_EQ(last.status, 0) << last.output.substr(0, 2000);
        EXPECT_EQ(pairs.wrong(root, "after " + std::to_string(kills) + " kills"), 0);
        EXPECT_GT(kills, 0);
    });
}

} // namespace
