// What vornconfig import reads, and how much: a file that is no regular file, is empty or is
// too large is refused at once, before it is read, with words of its own and in bounded
// memory; a bundle is read a certificate at a time, each within the same bound.
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "keymgrd_fixture.h"
#include "openssl_files.h"
#include "tolvak32.h"

namespace {

using vorn::test::read_file;
using vorn::test::write_file;

// Far above what reading a certificate at a time takes, far below the file's size.
constexpr long kPeakKiB = 64 * 1024;

struct Measured {
    int status = -1; // -1: it did not exit by itself in time, or ended by a signal
    std::string output;
    long peakKiB = 0; // its largest resident set
    std::chrono::milliseconds took{0};
};

// Runs argv with standard output and error in one file, and measures its peak memory from
// what the kernel says of it at its end. Killed (by its own pid) after 20 s.
Measured run_measured(const std::vector<std::string>& argv, const std::string& outputFile) {
    Measured measured;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int none = ::open("/dev/null", O_RDONLY);
        if (fd < 0 || none < 0 || ::dup2(none, 0) < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) {
            ::_exit(127);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0) {
        return measured;
    }
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    while ((ended = ::wait4(pid, &status, WNOHANG, &usage)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::wait4(pid, &status, 0, &usage);
        status = -1;
    }
    measured.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    measured.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.peakKiB = usage.ru_maxrss;
    measured.output = read_file(outputFile);
    return measured;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class VornconfigImportBounds : public vorn::test::KeymgrdTest {
protected:
    void SetUp() override {
        KeymgrdTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli client(20, os);
        ASSERT_EQ(client.passwordSet(0, "secret", ""), KMI_OK);
    }

    Measured import(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {VORNCONFIG, "import"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return run_measured(argv, root() + "/import.out");
    }

    // A file of size bytes that takes no disk: a hole.
    void sparse(const std::string& path, off_t size) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
};

// Each file that cannot be a key or certificate file is refused before it is read, in one
// line that names it and says why in words of its own; a FIFO is never waited on, a file of
// 1 GiB never read into memory.
TEST_F(VornconfigImportBounds, AFileThatIsNoKeyFileIsRefusedAtOnceWithItsOwnWords) {
    sparse(root() + "/huge.pem", off_t{1} << 30);
    sparse(root() + "/just-over.pem", 64 * 1024 + 1);
    ASSERT_EQ(::mkfifo((root() + "/fifo.pem").c_str(), 0600), 0);
    write_file(root() + "/empty.pem", "");
    ASSERT_EQ(::mkdir((root() + "/folder.pem").c_str(), 0700), 0);
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"huge.pem", "larger than 64 KiB (1024 MiB), so not a key or certificate file"},
        {"just-over.pem", "larger than 64 KiB (65 KiB), so not a key or certificate file"},
        {"fifo.pem", "is a FIFO, not a file"},
        {"empty.pem", "is empty"},
        {"folder.pem", "is a directory, not a file"},
        {"missing.pem", "no such file"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.file);
        const std::string path = root() + "/" + entry.file;
        const Measured imported = import({path});
        EXPECT_EQ(imported.status, 2) << imported.output;
        EXPECT_EQ(imported.output, "vornconfig: " + path + ": " + entry.why +
                                       "\nvornconfig: imported 0 of 1 (1 not) in " +
                                       imported.output.substr(imported.output.rfind(" in ") + 4));
        EXPECT_NE(imported.output.find("imported=0\nrefused=1\n"), std::string::npos)
            << imported.output;
        EXPECT_LT(imported.peakKiB, kPeakKiB);
    }
    EXPECT_EQ(count_of(keymgrd().show().output, "kind="), 0U);
}

// A bundle is read a certificate at a time: what follows the last certificate is bounded
// as each certificate is, and what was read before it is stored.
TEST_F(VornconfigImportBounds, ABundleIsReadACertificateAtATimeWithinTheSameBound) {
    if (!vorn::test::have_openssl()) {
        GTEST_SKIP() << "openssl is not installed (tools/install-deps.sh installs it)";
    }
    ASSERT_TRUE(vorn::test::make_certificate(root(), "one", "/CN=one",
                                             {"-addext", "subjectAltName=IP:10.3.0.1"}));
    ASSERT_TRUE(vorn::test::make_certificate(root(), "two", "/CN=two",
                                             {"-addext", "subjectAltName=IP:10.3.0.2"}));
    const std::string bundle = root() + "/bundle.pem";
    write_file(bundle, read_file(root() + "/one.pem") + read_file(root() + "/two.pem"));
    ASSERT_EQ(::truncate(bundle.c_str(), off_t{1} << 30), 0);
    const Measured imported = import({bundle});
    EXPECT_EQ(imported.status, 2) << imported.output;
    EXPECT_NE(imported.output.find("vornconfig: " + bundle +
                                   ": after certificate #2, more than 64 KiB hold no "
                                   "certificate; the rest of the file was not read\n"),
              std::string::npos)
        << imported.output;
    EXPECT_NE(imported.output.find("imported=2\nrefused=1\n"), std::string::npos)
        << imported.output;
    EXPECT_LT(imported.peakKiB, kPeakKiB);

    // A block larger than the bound is that block's refusal, and the last word on the file.
    std::string big = read_file(root() + "/one.pem");
    big.insert(big.find('\n') + 1, std::string(70 * 1024, 'A') + "\n");
    write_file(bundle, read_file(root() + "/two.pem") + big + read_file(root() + "/one.pem"));
    const Measured refused = import({"--replace", bundle});
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("vornconfig: " + bundle +
                                  " #2: larger than 64 KiB, so not a certificate; the rest of "
                                  "the file was not read\n"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(count_of(refused.output, bundle + " #"), 1U) << refused.output;
    EXPECT_NE(refused.output.find("imported=1\nrefused=1\n"), std::string::npos) << refused.output;
}

} // namespace
