// Unblocking an address, the one way to let an address vornd guards go in clear: refused
// for an address that is not blocked, a malformed one and a vornd that is not running; the
// request written only as a new file of its own in a trusted directory and withdrawn when
// vornd does not take it; and what remove and its questions say.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "address_unblock.h"
#include "commands.h"
#include "scratch_root.h"
#include "vorn/packet_status.h"
#include "wait_until.h"

namespace {

using vorn::packet::PacketStatus;
using vorn::packet::PeerStatus;
using vornconfig::Status;

// Uses lstat rather than stat, so a symbolic link counts as present even when it points nowhere.
// The planted-link test depends on this: its link exists while its target never does.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A running vornd's status that blocks 192.0.2.7 (removed) and protects 192.0.2.8, with its
// request directory in a scratch directory.
class Unblock : public ::testing::Test {
protected:
    void SetUp() override {
        // The request directory is made 0700 under the scratch directory, so it passes the check
        // against directories other users can write. With ASSERT, no test body runs without it.
        m_requests = m_scratch.path() + "/unblock-requests";
        ASSERT_EQ(::mkdir(m_requests.c_str(), 0700), 0);
        m_status.service = PacketStatus::Service::running;
        m_status.parameters = {{"vorn_poll_seconds", 1}};
        m_status.unblockDirectory = m_requests;
        // The blocked peer has an empty name, meaning no entry names it, and is not protected. Its
        // reason and description are the texts a blocked address carries.
        PeerStatus blocked{"",
                           "192.0.2.7",
                           false,
                           0,
                           0,
                           0,
                           "removed; stays blocked until unblocked",
                           "branch office"};
        PeerStatus shielded{"1:192.0.2.8", "192.0.2.8", true, 1000, 1, 2, "", ""};
        m_status.peers = {blocked, shielded};
    }

    // Each call copies m_status under m_mutex. The fake vornd thread can then drop a peer while
    // unblock_address keeps reading, and every read sees whole, current peers.
    vornconfig::PacketStatusReader reader() {
        return [this] {
            const std::lock_guard<std::mutex> lock(m_mutex);
            return m_status;
        };
    }

    // A request is a file named after the address itself, directly inside the request directory.
    std::string request(const std::string& address) const { return m_requests + "/" + address; }

    vorn::test::ScratchDirectory m_scratch;
    std::string m_requests;
    std::mutex m_mutex;
    PacketStatus m_status{};
};

TEST_F(Unblock, OnlyABlockedAddressOfARunningVorndIsAskedFor) {
    const struct {
        const char* address;
        PacketStatus::Service service;
        const char* said;
    } cases[] = {
        {"192.0.2.9", PacketStatus::Service::running, "192.0.2.9 is not blocked"},
        {"192.0.2.8", PacketStatus::Service::running, "192.0.2.8 is protected"},
        {"192.0.2.07", PacketStatus::Service::running, "not an IPv4 address"},
        {"192.0.2", PacketStatus::Service::running, "not an IPv4 address"},
        {"192.0.2.7", PacketStatus::Service::stopped, "vornd is not running"},
        {"192.0.2.7", PacketStatus::Service::stale, "vornd is not running"},
        {"192.0.2.7", PacketStatus::Service::absent, "vornd is not running"},
    };
    for (const auto& one : cases) {
        // The service is set before each call and is not reset. The four running cases come before
        // the three cases that are not running, so each case sees its own service.
        m_status.service = one.service;
        const vornconfig::WorkflowResult result =
            vornconfig::unblock_address(one.address, reader());
        EXPECT_EQ(result.status, Status::failed) << one.address;
        ASSERT_EQ(result.lines.size(), 1u) << one.address;
        EXPECT_NE(result.lines[0].find(one.said), std::string::npos) << result.lines[0];
        EXPECT_FALSE(exists(request(one.address))) << one.address;
    }
}

TEST_F(Unblock, TheRequestIsTakenAndTrafficGoesInClear) {
    // vornd: takes the request, says so in its status, then removes it.
    std::thread vornd([this] {
        // If the request never appears, the thread returns quietly. unblock_address then reports
        // failure, and the expectations after join catch that.
        if (!vorn::test::wait_until([this] { return exists(request("192.0.2.7")); },
                                    "the request")) {
            return;
        }
        struct stat info {};
        // The request must be a regular file, not a link, with no group or other permission bits
        // set, as a fresh file of the requester's own.
        ASSERT_EQ(::lstat(request("192.0.2.7").c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 077, 0u);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_status.peers.erase(m_status.peers.begin());
        }
        ::unlink(request("192.0.2.7").c_str());
    });
    const vornconfig::WorkflowResult result = vornconfig::unblock_address("192.0.2.7", reader());
    // The thread is joined before the result is checked, so its expectations on the file are
    // finished first.
    vornd.join();
    EXPECT_EQ(result.status, Status::done);
    EXPECT_TRUE(result.lines.empty());
    EXPECT_NE(result.summary.find("traffic to 192.0.2.7 now goes in clear"), std::string::npos)
        << result.summary;
}

TEST_F(Unblock, ARequestNotTakenIsWithdrawn) {
    // No thread plays vornd here, so the address stays blocked. unblock_address gives up, deletes
    // the file it wrote and reports failure.
    const vornconfig::WorkflowResult result = vornconfig::unblock_address("192.0.2.7", reader());
    EXPECT_EQ(result.status, Status::failed);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_NE(result.lines[0].find("did not take the request"), std::string::npos)
        << result.lines[0];
    EXPECT_FALSE(exists(request("192.0.2.7")));
}

TEST_F(Unblock, APlantedLinkOrAnOpenDirectoryIsNotWrittenThrough) {
    const std::string target = m_scratch.path() + "/elsewhere";
    // A link to a target that does not exist is planted at the request's path. The request must be
    // refused because the name is taken, and nothing may be created through the link.
    ASSERT_EQ(::symlink(target.c_str(), request("192.0.2.7").c_str()), 0);
    vornconfig::WorkflowResult result = vornconfig::unblock_address("192.0.2.7", reader());
    EXPECT_EQ(result.status, Status::failed);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_NE(result.lines[0].find("is there already"), std::string::npos) << result.lines[0];
    EXPECT_FALSE(exists(target));
    // The link is removed so the next check meets only the directory's mode.
    ASSERT_EQ(::unlink(request("192.0.2.7").c_str()), 0);

    // A directory others can write is no place for a request.
    ASSERT_EQ(::chmod(m_requests.c_str(), 0777), 0);
    // With the directory at 0777, the request is refused before any file is written.
    result = vornconfig::unblock_address("192.0.2.7", reader());
    EXPECT_EQ(result.status, Status::failed);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_NE(result.lines[0].find("writable by other users"), std::string::npos)
        << result.lines[0];
    EXPECT_FALSE(exists(request("192.0.2.7")));

    // An empty unblockDirectory means this vornd takes no requests at all.
    m_status.unblockDirectory.clear();
    result = vornconfig::unblock_address("192.0.2.7", reader());
    EXPECT_EQ(result.status, Status::failed);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_NE(result.lines[0].find("takes no unblock requests"), std::string::npos)
        << result.lines[0];
}

// The request directory is root's: another user is told so, and nothing is written.
TEST_F(Unblock, AnotherUserIsToldTheDirectoryIsRoots) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to ask as another user";
    }
    // The scratch directory is opened to 0755 so the other user can reach the request directory.
    // The request directory itself stays 0700 and owned by root, so the refusal is about
    // permission and not about a missing path.
    ASSERT_EQ(::chmod(m_scratch.path().c_str(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports only through its exit status, since a test assertion in a forked child
    // never reaches the parent. _exit skips the exit handlers the child inherited from the test
    // process.
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group is set first because, once setuid drops root, the process may no longer change
        // its group. Any failure exits 3, which the parent counts as not told.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(3);
        }
        const vornconfig::WorkflowResult result =
            vornconfig::unblock_address("192.0.2.7", reader());
        const bool told = result.status == Status::failed && result.lines.size() == 1 &&
                          result.lines[0].find("no permission") != std::string::npos &&
                          result.lines[0].find("root's") != std::string::npos;
        ::_exit(told ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another user was not told the directory is root's";
    // Even after the child's refusal, the parent checks that no request file was left.
    EXPECT_FALSE(exists(request("192.0.2.7")));
}

// What the command line says, and its exit status.
struct Said {
    // Stays -1 unless run sets it from the command's exit code.
    int exit = -1;
    std::string out, err;
};

// Runs the command against a library path that does not exist, writing to two temporary files. The
// files are then rewound and read back into strings.
Said run(const std::vector<std::string>& arguments) {
    const vornconfig::Library none("/nonexistent/libqmdxsc32.so");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Said said;
    // exit_code turns run_command's result into the process exit status the command line would
    // give.
    said.exit = vornconfig::exit_code(vornconfig::run_command(none, arguments, out, err));
    for (auto [file, text] : {std::pair{out, &said.out}, std::pair{err, &said.err}}) {
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;) {
            *text += static_cast<char>(c);
        }
        std::fclose(file);
    }
    return said;
}

TEST_F(Unblock, TheCommandTakesOneAddressAndSaysWhyNot) {
    ::setenv("VORN_PACKET_STATUS", (m_scratch.path() + "/no.status").c_str(), 1);
    const struct {
        std::vector<std::string> arguments;
        int exit;
        const char* said;
    } cases[] = {
        {{"unblock"}, 64, "usage: vornconfig unblock A.B.C.D"},
        {{"unblock", "192.0.2.7", "192.0.2.8"}, 64, "usage: vornconfig unblock A.B.C.D"},
        {{"unblock", "192.0.2.700"}, 64, "192.0.2.700: not an IPv4 address written in full"},
        {{"unblock", "1:192.0.2.7"}, 64, "not an IPv4 address"},
        {{"unblock", "192.0.2.7"}, 2, "vornd is not running"},
    };
    // Argument errors give 64 and a usage or address message. A valid address with no vornd gives
    // 2. Every case writes only to err, never to out.
    for (const auto& one : cases) {
        const Said said = run(one.arguments);
        EXPECT_EQ(said.exit, one.exit) << one.arguments.back();
        EXPECT_TRUE(said.out.empty()) << said.out;
        EXPECT_NE(said.err.find(one.said), std::string::npos) << said.err;
    }
    ::unsetenv("VORN_PACKET_STATUS");
}

TEST(UnblockTexts, ARemovalSaysTheAddressStaysBlockedAndHowToLiftIt) {
    vorn_name_t address{};
    // entry_name_problem returns an empty string on success and fills address. For name space 1
    // this gives the exact unblock command for 192.0.2.7.
    ASSERT_TRUE(entry_name_problem("1:192.0.2.7", address).empty());
    EXPECT_EQ(vornconfig::removal_consequence(address),
              "traffic to 192.0.2.7 stays blocked until you run vornconfig unblock 192.0.2.7");
    vorn_name_t digest{};
    ASSERT_TRUE(entry_name_problem("8:00112233445566778899aabbccddeeff", digest).empty());
    // A name-space 8 name carries no IPv4 address, so the text falls back to the A.B.C.D
    // placeholder.
    EXPECT_NE(vornconfig::removal_consequence(digest).find("vornconfig unblock A.B.C.D"),
              std::string::npos);
}

} // namespace
