// The packet status file as its readers see it: what vornd writes comes back whole, and a
// file that is missing, old, stopped, left by a vornd that has ended, damaged or found
// where vornd would not write it is told as such, never taken for current.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scratch_root.h"
#include "vorn/packet_status.h"
#include "vorn/packet_status_text.h"
#include "vorn/status_liveness.h"
#include "wait_until.h"

namespace {

using vorn::packet::PacketStatus;
using Service = PacketStatus::Service;

// Wall-clock seconds, the scale packet_status_text takes its write time in: passing now() - 3
// makes a status that should read back with an ageSeconds of 3, and the tests allow up to 9 for a
// slow run.
long long now() {
    return static_cast<long long>(std::time(nullptr));
}

// Covers each peer shape the format has: a protected, answering-not peer with a description; a
// blocked peer with a reason (eight initializers, so noAnswer keeps its default); and a peer with
// an empty name whose description is a literal "-". That literal dash must be written escaped,
// since a bare "-" is how an empty field is written.
PacketStatus sample() {
    PacketStatus status{};
    status.service = Service::running;
    status.interfaceName = "vorn0";
    status.hostKey = "8:0011";
    status.storeState = "the key manager is unlocked";
    status.engineRunning = true;
    status.peers = {
        {"1:192.0.2.7", "192.0.2.7", true, 1000, 92, 180, "", "Office gateway", true},
        {"8:00ff", "192.0.2.8", false, 0, 0, 0, "issuer unknown", ""},
        {"", "192.0.2.10", false, 0, 0, 0, "removed; stays blocked until unblocked", "-"}};
    status.problems = {"address 192.0.2.9 is this host's own"};
    status.parameters = {{"vorn_syslog_level", 7}, {"vorn_port", 51820}};
    status.unblockDirectory = "/var/lib/vorn/vornd/unblock";
    return status;
}

// Whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own scratch directory, so the status file, its ".lock" beside it and any
// planted files never meet another test's.
class PacketStatusFile : public ::testing::Test {
protected:
    const std::string& directory() const { return m_directory.path(); }
    std::string path() const { return directory() + "/vornd.status"; }
    std::string lock_path() const { return path() + ".lock"; }
    // Truncates and rewrites the file on every call, then reads it through the real reader, so one
    // path serves a whole table of cases.
    PacketStatus read(const std::string& text) const {
        std::ofstream(path(), std::ios::binary) << text;
        return vorn::packet::read_packet_status(path());
    }

private:
    vorn::test::ScratchDirectory m_directory;
};

TEST_F(PacketStatusFile, WhatVorndWritesIsReadBackWhole) {
    // Holds the lock beside the status for the whole test. Without a holder, a status saying
    // running is read as gone, as the case "ended, its lock free" further down expects.
    const vorn::packet::StatusLiveness alive(path());
    ASSERT_TRUE(alive.held()) << alive.why();
    // Backdated by 3 seconds so the age check below has a lower bound that is not zero.
    const std::string text = packet_status_text(sample(), now() - 3);
    // Empty fields are "-", a value that is "-" is told apart from one; a peer that does
    // not answer is marked.
    EXPECT_NE(text.find("peer=1:192.0.2.7 192.0.2.7 protected 1000 92 180 - Office%20gateway "
                        "no-answer\n"),
              std::string::npos)
        << text;
    // The empty name comes out as "-", while the description that really is "-" comes out as %2D.
    // Spaces in the reason are %20, so each field stays one space-separated word.
    EXPECT_NE(text.find("peer=- 192.0.2.10 blocked 0 0 0 removed;%20stays%20blocked%20until%20"
                        "unblocked %2D -\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("unblock-requests=/var/lib/vorn/vornd/unblock\n"), std::string::npos);
    // Round trip: the text written above, read back through the file.
    const PacketStatus status = read(text);
    EXPECT_EQ(status.service, Service::running);
    // A window rather than an exact value, since the clock may tick between writing and reading.
    EXPECT_GE(status.ageSeconds, 3);
    EXPECT_LT(status.ageSeconds, 10);
    EXPECT_EQ(status.interfaceName, "vorn0");
    EXPECT_EQ(status.hostKey, "8:0011");
    EXPECT_EQ(status.storeState, "the key manager is unlocked");
    EXPECT_TRUE(status.engineRunning);
    EXPECT_EQ(status.engineProblem, "");
    EXPECT_EQ(status.unblockDirectory, "/var/lib/vorn/vornd/unblock");
    const PacketStatus expected = sample();
    ASSERT_EQ(status.peers.size(), expected.peers.size());
    // Field by field with the index attached, so a failure names which peer and which field broke.
    for (std::size_t at = 0; at < status.peers.size(); ++at) {
        const auto& read = status.peers[at];
        const auto& written = expected.peers[at];
        EXPECT_EQ(read.name, written.name) << at;
        EXPECT_EQ(read.address, written.address) << at;
        EXPECT_EQ(read.protectedNow, written.protectedNow) << at;
        EXPECT_EQ(read.lastHandshake, written.lastHandshake) << at;
        EXPECT_EQ(read.received, written.received) << at;
        EXPECT_EQ(read.sent, written.sent) << at;
        EXPECT_EQ(read.reason, written.reason) << at;
        EXPECT_EQ(read.description, written.description) << at;
        EXPECT_EQ(read.noAnswer, written.noAnswer) << at;
    }
    EXPECT_EQ(status.problems, sample().problems);
    EXPECT_EQ(status.parameters, sample().parameters);
}

// The six fields of an older vornd's peer lines, and fields a later one may add.
TEST_F(PacketStatusFile, OlderAndLaterPeerLinesAreRead) {
    // The lock is held, so every case below reads as running and only the peer line varies.
    const vorn::packet::StatusLiveness alive(path());
    PacketStatus bare = sample();
    bare.peers.clear();
    // The sample without peers supplies a valid header, problems and parameters; each case appends
    // one peer line.
    const std::string head = packet_status_text(bare, now());
    // noAnswer defaults to false, so only rows that expect a no-answer mark spell it out.
    const struct {
        const char* line;
        bool protectedNow;
        const char* name;
        const char* reason;
        const char* description;
        bool noAnswer = false;
    } cases[] = {
        {"peer=1:a 192.0.2.1 protected 5 6 7", true, "1:a", "", ""},
        {"peer=1:a 192.0.2.1 blocked 0 0 0", false, "1:a", "", ""},
        {"peer=1:a 192.0.2.1 blocked 0 0 0 why", false, "1:a", "why", ""},
        {"peer=1:a 192.0.2.1 blocked 0 0 0 - -", false, "1:a", "", ""},
        {"peer=%2D 192.0.2.1 blocked 0 0 0 %2D %2D", false, "-", "-", "-"},
        {"peer=- 192.0.2.1 blocked 0 0 0 why text later 42", false, "", "why", "text"},
        {"peer=1:a 192.0.2.1 protected 5 6 7 - - no-answer", true, "1:a", "", "", true},
        {"peer=1:a 192.0.2.1 protected 5 6 7 - - - later", true, "1:a", "", "", false},
        // Only a protected peer answers or not.
        {"peer=1:a 192.0.2.1 blocked 0 0 0 why - no-answer", false, "1:a", "why", "", false},
    };
    // The rows cover six fields (no reason or description), a seventh as the reason, "-" as empty,
    // %2D as a literal dash, and trailing fields past the ninth ignored. A ninth field other than
    // "no-answer" leaves noAnswer false.
    for (const auto& entry : cases) {
        const PacketStatus status = read(head + entry.line + "\n");
        ASSERT_EQ(status.peers.size(), 1u) << entry.line;
        // Only sample()'s own problem: none of these lines may be reported as damaged.
        EXPECT_EQ(status.problems.size(), 1u) << entry.line; // sample()'s own
        const auto& peer = status.peers[0];
        EXPECT_EQ(peer.address, "192.0.2.1") << entry.line;
        EXPECT_EQ(peer.protectedNow, entry.protectedNow) << entry.line;
        EXPECT_EQ(peer.name, entry.name) << entry.line;
        EXPECT_EQ(peer.reason, entry.reason) << entry.line;
        EXPECT_EQ(peer.description, entry.description) << entry.line;
        EXPECT_EQ(peer.noAnswer, entry.noAnswer) << entry.line;
    }
}

// Each way a reader must not take the file for a running service's current word.
TEST_F(PacketStatusFile, MissingOldStoppedOrForeignFilesAreToldAsSuch) {
    // Held, so freshness is decided by age. Going by the table, 14 seconds old is still running
    // and 16 is stale.
    const vorn::packet::StatusLiveness alive(path());
    PacketStatus stopped = sample();
    stopped.service = Service::stopped;
    // A stopped status stays stopped however old it is, even an hour old.
    const struct {
        const char* what;
        std::string text;
        Service service;
        const char* problem; // in problems, when not empty
    } cases[] = {
        {"stale", packet_status_text(sample(), now() - 16), Service::stale, ""},
        {"just fresh", packet_status_text(sample(), now() - 14), Service::running, ""},
        {"stopped", packet_status_text(stopped, now()), Service::stopped, ""},
        {"stopped long ago", packet_status_text(stopped, now() - 3600), Service::stopped, ""},
        {"the old table", "vornd on vorn0: engine running\n", Service::unreadable, "no version"},
        {"a newer format", "vorn-packet-status=2\nwritten=1\n", Service::unreadable, "version 2"},
        {"empty", "", Service::unreadable, "no version"},
        {"no time", "vorn-packet-status=1\nservice=running\n", Service::unreadable,
         "does not say when"},
    };
    for (const auto& entry : cases) {
        const PacketStatus status = read(entry.text);
        EXPECT_EQ(status.service, entry.service) << entry.what;
        // An empty problem means the row checks only the service; a named one must be the only
        // problem and leave no peers taken.
        if (*entry.problem != '\0') {
            ASSERT_EQ(status.problems.size(), 1u) << entry.what;
            EXPECT_NE(status.problems[0].find(entry.problem), std::string::npos)
                << entry.what << ": " << status.problems[0];
            EXPECT_TRUE(status.peers.empty()) << entry.what;
        }
    }
    // After the removal the reader must report absent, with exactly one problem naming the path.
    std::remove(path().c_str());
    const PacketStatus missing = vorn::packet::read_packet_status(path());
    EXPECT_EQ(missing.service, Service::absent);
    EXPECT_EQ(missing.problems, std::vector<std::string>{"no " + path()});
    EXPECT_TRUE(missing.peers.empty());
    // A missing parent directory is also absent, not an error of another kind.
    EXPECT_EQ(vorn::packet::read_packet_status(directory() + "/none/vornd.status").service,
              Service::absent);
    // A directory where the file should be, a device that never ends, a file too large.
    const std::string folder = directory() + "/folder";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // /dev/zero would never reach end of file if read; both it and the directory must be refused
    // for not being regular files.
    for (const std::string& odd : {folder, std::string("/dev/zero")}) {
        const PacketStatus status = vorn::packet::read_packet_status(odd);
        EXPECT_EQ(status.service, Service::unreadable) << odd;
        EXPECT_NE(status.problems.at(0).find("not a regular file"), std::string::npos) << odd;
    }
    std::ofstream(path()) << "vorn-packet-status=1\n";
    // Extends the file to 17 << 20 = 17,825,792 bytes without writing them; the reader must refuse
    // it as too large.
    ASSERT_EQ(::truncate(path().c_str(), 17 << 20), 0);
    EXPECT_NE(vorn::packet::read_packet_status(path()).problems.at(0).find("too large"),
              std::string::npos);
}

// While vornd does not run, what it wrote is read as what holds now: its engine has gone
// with it, and every address stays blocked, each with its reason.
TEST_F(PacketStatusFile, WithoutARunningVorndEveryAddressIsBlocked) {
    // No liveness is held at the start: each case sets up its own lock state.
    PacketStatus stopped = sample();
    stopped.service = Service::stopped;
    const struct {
        const char* what;
        std::string text;
        bool held;
        Service service;
        const char* reason;
    } cases[] = {
        {"stopped", packet_status_text(stopped, now()), false, Service::stopped,
         "vornd is not running"},
        {"ended, its lock free", packet_status_text(sample(), now()), false, Service::gone,
         "vornd is not running"},
        {"silent, its lock held", packet_status_text(sample(), now() - 30), true, Service::stale,
         "vornd is not running"},
    };
    for (const auto& entry : cases) {
        // Each row starts with no lock file, so one row's lock cannot leak into the next.
        std::remove(lock_path().c_str());
        // A lock file with nothing holding it: left by a vornd that has ended.
        { const vorn::packet::StatusLiveness ended(path()); }
        std::optional<vorn::packet::StatusLiveness> holder;
        // Only the "silent" row keeps a holder, which makes a 30-second-old file stale rather than
        // gone.
        if (entry.held) {
            holder.emplace(path());
        }
        const PacketStatus status = read(entry.text);
        EXPECT_EQ(status.service, entry.service) << entry.what;
        // The engine and the first peer, both running and protected in the sample, must read as
        // not; peers 1 and 2 keep their own reasons.
        EXPECT_FALSE(status.engineRunning) << entry.what;
        ASSERT_EQ(status.peers.size(), 3u) << entry.what;
        EXPECT_FALSE(status.peers[0].protectedNow) << entry.what;
        EXPECT_FALSE(status.peers[0].noAnswer) << entry.what;
        EXPECT_EQ(status.peers[0].reason, entry.reason) << entry.what;
        EXPECT_EQ(status.peers[1].reason, "issuer unknown") << entry.what;
        EXPECT_EQ(status.peers[2].reason, "removed; stays blocked until unblocked") << entry.what;
    }
}

// The status is believed only where vornd would write it; elsewhere the one problem says
// why, and nothing of the file is taken.
TEST_F(PacketStatusFile, AStatusWhereVorndWouldNotWriteItIsNotBelieved) {
    const std::string good = packet_status_text(sample(), now());
    // Held so that the good file at path() reads as running, which the end of this test relies on.
    const vorn::packet::StatusLiveness alive(path());
    std::ofstream(path()) << good;
    const std::string open = directory() + "/open";
    const std::string sticky = directory() + "/sticky";
    // Created 0700 and then chmod'ed, since mkdir's mode is reduced by the umask and chmod's is
    // not.
    for (const std::string& shared : {open, sticky}) {
        ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
        std::ofstream(shared + "/vornd.status") << good;
    }
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const std::string link = directory() + "/link.status";
    // The link points at a status that is itself believed, so only the link is refused.
    ASSERT_EQ(::symlink(path().c_str(), link.c_str()), 0);
    const std::string writable = directory() + "/writable.status";
    std::ofstream(writable) << good;
    ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
    const std::string fifo = directory() + "/fifo.status";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string what, file, why;
    };
    std::vector<Case> cases = {
        {"in a directory others may write", open + "/vornd.status",
         open + ": a directory writable by other users"},
        {"in a sticky directory others may write", sticky + "/vornd.status",
         sticky + ": a directory writable by other users"},
        {"a link to a good status", link, link + ": a symbolic link"},
        {"writable by others", writable, writable + ": writable by other users"},
        {"a FIFO", fifo, fifo + ": a FIFO"},
    };
    // chown to another user needs root; as non-root this case is left out and a note printed
    // instead.
    if (::geteuid() == 0) {
        const std::string foreign = directory() + "/foreign.status";
        std::ofstream(foreign) << good;
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({"owned by another user", foreign, foreign + ": owned by another user"});
    }
    for (const Case& entry : cases) {
        const PacketStatus status = vorn::packet::read_packet_status(entry.file);
        EXPECT_EQ(status.service, Service::unreadable) << entry.what;
        ASSERT_EQ(status.problems.size(), 1u) << entry.what;
        // rfind(why, 0) == 0 checks that the problem starts with the path and its reason.
        EXPECT_EQ(status.problems[0].rfind(entry.why, 0), 0u)
            << entry.what << ": " << status.problems[0];
        EXPECT_TRUE(status.peers.empty()) << entry.what;
        // Neither peers nor parameters are taken from a refused file.
        EXPECT_TRUE(status.parameters.empty()) << entry.what;
    }
    if (::geteuid() != 0) {
        std::cout << "[ NOTE ] a status owned by another user is tried as root only (chown)\n";
    }
    // The good one beside them is believed; so is a lock at its name only when it is one.
    EXPECT_EQ(vorn::packet::read_packet_status(path()).service, Service::running);
    // The real lock file is moved aside and a link to it put at the lock's name; the status is
    // then refused, because a link is not accepted at that name.
    ASSERT_EQ(::rename(lock_path().c_str(), (directory() + "/kept.lock").c_str()), 0);
    ASSERT_EQ(::symlink((directory() + "/kept.lock").c_str(), lock_path().c_str()), 0);
    const PacketStatus linked = vorn::packet::read_packet_status(path());
    EXPECT_EQ(linked.service, Service::unreadable);
    EXPECT_TRUE(linked.peers.empty());
}

// vornd's lock: taken only once, in a directory the trust rule accepts, never through what
// is planted at its name, and read as vornd's word that it runs.
TEST_F(PacketStatusFile, TheLockTellsARunningVorndFromOneThatHasEnded) {
    // The fresh directory has no lock file yet, so this first read depends on age alone.
    std::ofstream(path()) << packet_status_text(sample(), now());
    // No lock file at all (a status of an older vornd): its age decides.
    EXPECT_EQ(vorn::packet::read_packet_status(path()).service, Service::running);

    // Planted at the lock's name: a link to a file of the test's. It is replaced, not
    // written through.
    const std::string target = directory() + "/target";
    std::ofstream(target) << "kept";
    // A link at the lock's name; taking the lock must replace it and leave target's text
    // unchanged.
    ASSERT_EQ(::symlink(target.c_str(), lock_path().c_str()), 0);
    {
        const vorn::packet::StatusLiveness holder(path());
        ASSERT_TRUE(holder.held()) << holder.why();
        EXPECT_EQ(read_text(target), "kept");
        struct stat about {};
        ASSERT_EQ(::lstat(lock_path().c_str(), &about), 0);
        EXPECT_TRUE(S_ISREG(about.st_mode));
        // The lock becomes a regular 0644 file holding the holder's pid and a newline.
        EXPECT_EQ(about.st_mode & 07777, 0644u);
        EXPECT_EQ(read_text(lock_path()), std::to_string(::getpid()) + "\n");
        EXPECT_EQ(vorn::packet::read_packet_status(path()).service, Service::running);

        // A second liveness, even in the same process, does not get the lock and reports it as
        // held elsewhere, naming the lock path.
        const vorn::packet::StatusLiveness second(path());
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.held_elsewhere());
        EXPECT_NE(second.why().find(lock_path()), std::string::npos) << second.why();
        EXPECT_EQ(vorn::packet::read_packet_status(path()).service, Service::running);
    }
    // The holder's scope ended, so the still-fresh status now reads as gone; taking the lock again
    // brings running back.
    EXPECT_EQ(vorn::packet::read_packet_status(path()).service, Service::gone);
    const vorn::packet::StatusLiveness again(path());
    EXPECT_TRUE(again.held()) << again.why();
    EXPECT_EQ(vorn::packet::read_packet_status(path()).service, Service::running);

    // Not in a directory others may write.
    const std::string open = directory() + "/open";
    // chmod after mkdir for the same umask reason as above.
    ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const vorn::packet::StatusLiveness refused(open + "/vornd.status");
    EXPECT_FALSE(refused.held());
    EXPECT_FALSE(refused.held_elsewhere());
    EXPECT_NE(refused.why().find("writable by other users"), std::string::npos) << refused.why();
    // Refused before creating anything: no lock file appears in that directory.
    EXPECT_NE(::access((open + "/vornd.status.lock").c_str(), F_OK), 0);
}

// A writer killed outright: read as gone at once, long before its status grows old.
TEST_F(PacketStatusFile, AWriterKilledOutrightIsToldGoneWithinTwoSeconds) {
    // The parent reads one byte from this pipe, so it waits until the child holds the lock and has
    // written the status.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Flushes stdio before fork so buffered output is not written twice, once by each process.
    std::fflush(nullptr);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(ready[0]);
        const vorn::packet::StatusLiveness liveness(path());
        std::ofstream(path()) << packet_status_text(sample(), now());
        const char word = liveness.held() ? 'y' : 'n';
        (void)::write(ready[1], &word, 1);
        // Waits forever, so only the SIGKILL below ends the child.
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char word = 0;
    ASSERT_EQ(::read(ready[0], &word, 1), 1);
    ::close(ready[0]);
    // 'y' means the child took the lock; anything else makes the rest meaningless.
    EXPECT_EQ(word, 'y');
    EXPECT_EQ(vorn::packet::read_packet_status(path()).service, Service::running);
    // SIGKILL runs no destructors, so the lock file stays behind with its holder dead.
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    int ended = 0;
    ASSERT_EQ(::waitpid(writer, &ended, 0), writer);
    // Gone must be seen within 2000 ms, far sooner than the status would turn stale.
    EXPECT_TRUE(vorn::test::wait_until(
        [&] { return vorn::packet::read_packet_status(path()).service == Service::gone; },
        "the status read as gone", 2000));
    const PacketStatus status = vorn::packet::read_packet_status(path());
    // At most 5 seconds old, well short of the stale threshold, so gone came from the lock.
    EXPECT_LE(status.ageSeconds, 5); // not by its age
    ASSERT_EQ(status.peers.size(), 3u);
    // The peer protected in the sample reads as blocked once vornd is gone.
    EXPECT_FALSE(status.peers[0].protectedNow);
}

// A damaged line is skipped and named; the rest of the file still counts.
TEST_F(PacketStatusFile, DamagedLinesAreSkippedAndNamed) {
    const std::string good = packet_status_text(sample(), now());
    const struct {
        const char* line;
    } cases[] = {
        {"no equals sign"},
        {"peer=too few fields"},
        {"peer=1:a 192.0.2.1 maybe 0 0 0"},
        {"peer=1:a 192.0.2.1 protected soon 0 0"},
        {"peer=1:a 192.0.2.1 protected 0 -5 0"},
        {"peer=1:a 192.0.2.1 protected 0 0 99999999999999999999999"},
        {"peer=1:%zz 192.0.2.1 protected 0 0 0"},
        {"parameter=vorn_syslog_level"},
        {"parameter=vorn_syslog_level seven"},
        {"service=dozing"},
        {"engine=maybe"},
        {"written=yesterday"},
        {"store=cut short %4"},
    };
    // Held so the service stays running and only the damaged line makes a difference.
    const vorn::packet::StatusLiveness alive(path());
    for (const auto& entry : cases) {
        const PacketStatus status = read(good + entry.line + "\n");
        EXPECT_EQ(status.service, Service::running) << entry.line;
        EXPECT_EQ(status.peers.size(), 3u) << entry.line;
        EXPECT_EQ(status.parameters.size(), 2u) << entry.line;
        // Exactly two problems: sample()'s own first, then the skipped line; peers and parameters
        // keep their counts.
        ASSERT_EQ(status.problems.size(), 2u) << entry.line;
        EXPECT_NE(status.problems[1].find(" is damaged and was skipped"), std::string::npos)
            << entry.line;
    }
    // A key a later vornd adds is not damage.
    EXPECT_EQ(read(good + "uptime=12\n").problems.size(), 1u);
}

// A name with spaces, line ends, '%', control and high bytes stays one name.
TEST_F(PacketStatusFile, ANameWithOddBytesComesBackAsItWas) {
    PacketStatus odd = sample();
    // Length 20 is given explicitly because the literal holds a NUL; without it the string would
    // end at "=". The "%20" checks that a literal percent is escaped rather than decoded to a
    // space.
    const std::string name("a b\nc\r%20\t\x01\x7f\xff\xc3\xa9=\0end", 20);
    odd.peers[0].name = name;
    odd.peers[0].description = name;
    odd.peers[1].reason = name;
    odd.problems = {"two\nlines"};
    // A parameter name with a space and a negative value must also survive the round trip.
    odd.parameters = {{"with space", -3}};
    const std::string text = packet_status_text(odd, now());
    // The written text carries no NUL; the name's NUL must come out escaped.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    const PacketStatus status = read(text);
    ASSERT_EQ(status.peers.size(), 3u);
    EXPECT_EQ(status.peers[0].name, name);
    EXPECT_EQ(status.peers[0].address, "192.0.2.7");
    EXPECT_EQ(status.peers[0].description, name);
    EXPECT_EQ(status.peers[1].reason, name);
    EXPECT_EQ(status.problems, odd.problems);
    EXPECT_EQ(status.parameters, odd.parameters);
}

TEST_F(PacketStatusFile, ThePathIsTheEnvironmentsElseTheDefault) {
    // Saves the variable so it can be put back at the end, leaving other tests unaffected.
    const char* before = std::getenv("VORN_PACKET_STATUS");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("VORN_PACKET_STATUS", path().c_str(), 1);
    EXPECT_EQ(vorn::packet::packet_status_path(), path());
    ::setenv("VORN_PACKET_STATUS", "", 1);
    EXPECT_EQ(vorn::packet::packet_status_path(), "/run/vorn/vornd.status");
    if (before != nullptr) {
        ::setenv("VORN_PACKET_STATUS", kept.c_str(), 1);
    } else {
        ::unsetenv("VORN_PACKET_STATUS");
    }
}

} // namespace
