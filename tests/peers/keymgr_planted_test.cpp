// What another user can plant for the key manager: a state file that is a link, a FIFO,
// theirs or writable by them, or a state directory they can write (sticky or not), is
// refused with its path and why, at once; without a runtime directory the socket lives
// where no other user can create it first.
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "keymgrd_fixture.h"

namespace {

namespace fs = std::filesystem;
using vorn::test::ScratchRootTest;

constexpr uid_t kOtherUser = 65534; // nobody

const char kEmptyState[] = "not read\n";

vorn::test::ProgramRun run_with_errors(const std::string& command) {
    return vorn::test::run_program({"/bin/sh", "-c", command + " 2>&1"});
}

class KeymgrPlanted : public ScratchRootTest {};

TEST_F(KeymgrPlanted, StateThatCannotBeTrustedIsRefusedAtOnce) {
    const struct {
        const char* what;
        const char* why;
        // Plants it in the state directory; false when it cannot be done here.
        bool (*plant)(const std::string& directory, const std::string& elsewhere);
    } cases[] = {
        {"a link to a state file", "a symbolic link, not a regular file",
         [](const std::string& directory, const std::string& elsewhere) {
             return symlink(elsewhere.c_str(), (directory + "/keymgr.db").c_str()) == 0;
         }},
        {"a FIFO", "a FIFO, not a regular file",
         [](const std::string& directory, const std::string&) {
             return mkfifo((directory + "/keymgr.db").c_str(), 0600) == 0;
         }},
        {"a state file others can write", "writable by other users",
         [](const std::string& directory, const std::string& elsewhere) {
             fs::copy_file(elsewhere, directory + "/keymgr.db");
             return chmod((directory + "/keymgr.db").c_str(), 0666) == 0;
         }},
        {"another user's state file", "owned by another user",
         [](const std::string& directory, const std::string& elsewhere) {
             fs::copy_file(elsewhere, directory + "/keymgr.db");
             return geteuid() == 0 &&
                    chown((directory + "/keymgr.db").c_str(), kOtherUser, kOtherUser) == 0;
         }},
        {"a sticky directory others can write", "a directory writable by other users",
         [](const std::string& directory, const std::string& elsewhere) {
             fs::copy_file(elsewhere, directory + "/keymgr.db");
             return chmod(directory.c_str(), 01777) == 0;
         }},
    };
    const std::string elsewhere = root() + "/elsewhere.db";
    std::ofstream(elsewhere) << kEmptyState;
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string state = root() + "/state" + std::to_string(++number);
        ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
        if (!c.plant(state, elsewhere)) {
            continue; // another user's file needs root
        }
        const std::string keymgrd = VORN_KEYMGRD_PATH;
        for (const std::string& arguments : {" --socket " + root() + "/run/k.sock --state " + state,
                                             " --state " + state + " --show"}) {
            vorn::test::ProgramRun run = run_with_errors(keymgrd + arguments);
            EXPECT_EQ(run.status, 1) << arguments;
            EXPECT_NE(run.output.find(c.why), std::string::npos) << arguments << run.output;
            EXPECT_NE(run.output.find(state), std::string::npos) << arguments << run.output;
        }
        std::ifstream kept(elsewhere);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), kEmptyState);
    }
}

// What leads to the state and the socket counts too: a directory others can write on the
// way, or a state directory reached through a symbolic link, is refused at once, naming the
// directory and why.
TEST_F(KeymgrPlanted, WhatLeadsToTheStateAndTheSocketIsCheckedToo) {
    const std::string open = root() + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string link = root() + "/link";
    ASSERT_EQ(mkdir((root() + "/real").c_str(), 0700), 0);
    ASSERT_EQ(symlink("real", link.c_str()), 0);
    const std::string socket = root() + "/run/k.sock";
    const struct {
        const char* what;
        std::string state, socket, named, why;
    } cases[] = {
        {"a state directory inside one others can write", open + "/state", socket, open,
         "a directory writable by other users"},
        {"a state directory reached through a symbolic link", link, socket, link,
         "a symbolic link, not a directory"},
        {"a socket inside a directory others can write", root() + "/state", open + "/run/k.sock",
         open, "a directory writable by other users"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const vorn::test::ProgramRun run = run_with_errors(
            std::string(VORN_KEYMGRD_PATH) + " --socket " + c.socket + " --state " + c.state);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.named + ": " + c.why + "; refused"), std::string::npos)
            << run.output;
    }
}

TEST_F(KeymgrPlanted, WithoutRuntimeDirectoryTheSocketIsInTheUsersOwnPlace) {
    const std::string home = root() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    unsetenv("VORN_KEYMGR_SOCKET");
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", home.c_str(), 1);
    const std::string directory = home + "/.local/share/vorn/run";
    int output = -1;
    pid_t service = vorn::test::spawn({VORN_KEYMGRD_PATH, "--state", root() + "/state"}, output);
    ASSERT_GT(service, 0);
    std::string said;
    vorn::test::read_until(
        output, said, vorn::test::now_ms() + vorn::test::kProgramWaitMs,
        [](const std::string& text) { return text.find('\n') != std::string::npos; });
    EXPECT_EQ(said, "keymgrd: serving " + directory + "/keymgr.sock\n");
    struct stat info {};
    EXPECT_EQ(stat(directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    // The client finds it there without being told.
    const vorn::test::KeymgrProbe probe = vorn::test::probe_keymgr();
    EXPECT_EQ(probe.error, KMI_OK);
    EXPECT_EQ(probe.state, KMI_STATE_WORKING);
    kill(service, SIGTERM);
    std::string rest;
    EXPECT_EQ(
        vorn::test::reap(service, output, rest, vorn::test::now_ms() + vorn::test::kProgramWaitMs),
        0);
}

} // namespace
