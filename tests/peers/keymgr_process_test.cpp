// keymgrd as a process: its socket, stale and foreign files, a second instance, a broken
// state file, and tolvak32 with no service at all.
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "keymgr_database.h"

#include "keymgrd_fixture.h"
#include "tolvak32.h"

namespace {

namespace fs = std::filesystem;
using vorn::test::Keymgrd;
using vorn::test::KeymgrdTest;

class KeymgrdProcess : public KeymgrdTest {};

TEST_F(KeymgrdProcess, SocketIsTheOwnersAloneInACreatedDirectory) {
    struct stat info {};
    ASSERT_EQ(lstat(keymgrd().socket_path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((root() + "/run").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "created parent directory is private";
}

TEST_F(KeymgrdProcess, StopRemovesTheSocketAndAStaleOneIsReplaced) {
    ASSERT_TRUE(keymgrd().stop());
    EXPECT_FALSE(fs::exists(keymgrd().socket_path()));

    // A socket left behind by a keymgrd that died without cleaning up.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, keymgrd().socket_path().c_str());
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(stale);
    ASSERT_TRUE(fs::exists(keymgrd().socket_path()));
    ASSERT_TRUE(keymgrd().start());
    EXPECT_EQ(vorn::test::probe_keymgr().error, KMI_OK);
}

TEST_F(KeymgrdProcess, SecondInstanceOnALiveSocketIsRefused) {
    Keymgrd second(keymgrd().socket_path(), root() + "/other-state");
    EXPECT_FALSE(second.start());
    EXPECT_EQ(second.last_status(), 1);
    EXPECT_TRUE(keymgrd().accepts()) << "the first one still serves";
}

TEST_F(KeymgrdProcess, FileThatIsNotASocketIsLeftAlone) {
    std::string path = root() + "/run/not-a-socket";
    std::ofstream(path) << "keep me\n";
    Keymgrd other(path, root() + "/other-state");
    EXPECT_FALSE(other.start());
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "keep me");
}

TEST_F(KeymgrdProcess, SocketDirectoryOthersCouldWriteIsRefused) {
    struct Case {
        const char* name;
        mode_t mode;
        bool served;
    };
    const Case cases[] = {
        {"open", 0777, false},
        {"group-writable", 0770, false},
        {"sticky", 01777, false},
        {"private", 0700, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string directory = root() + "/" + c.name;
        ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
        ASSERT_EQ(chmod(directory.c_str(), c.mode), 0);
        Keymgrd service(directory + "/keymgr.sock", root() + "/state-" + c.name);
        EXPECT_EQ(service.start(), c.served);
    }
}

TEST_F(KeymgrdProcess, SocketDirectoryOfAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a directory to another user";
    }
    std::string directory = root() + "/foreign";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    ASSERT_EQ(chown(directory.c_str(), 65534, 65534), 0);
    Keymgrd service(directory + "/keymgr.sock", root() + "/state-foreign");
    EXPECT_FALSE(service.start());
}

// A listener run by another user, answering every request with success.
TEST_F(KeymgrdProcess, ClientTalksOnlyToAServiceOfItsOwnUser) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a listener as another user";
    }
    // The other user must reach its socket's directory.
    ASSERT_EQ(chmod(root().c_str(), 0711), 0);
    std::string directory = root() + "/planted";
    ASSERT_EQ(mkdir(directory.c_str(), 0777), 0);
    ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
    std::string path = directory + "/keymgr.sock";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (setgid(65534) != 0 || setuid(65534) != 0 ||
            bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            chmod(path.c_str(), 0777) != 0 || listen(listener, 4) != 0) {
            _exit(1);
        }
        (void)!write(ready[1], "r", 1);
        const char success[] = {4, 0, 0, 0, 0, 0, 0, 0};
        for (;;) {
            int connection = accept(listener, nullptr, nullptr);
            char request[64];
            (void)!read(connection, request, sizeof request);
            (void)!write(connection, success, sizeof success);
            close(connection);
        }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "planted listener did not start";
    close(ready[0]);
    setenv("VORN_KEYMGR_SOCKET", path.c_str(), 1);
    vorn::test::KeymgrSession cli;
    EXPECT_EQ(cli->login(0, "the password"), KMI_ERR_UNREACHABLE);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Standard error and output of a command, through the shell.
vorn::test::ProgramRun run_with_errors(const std::string& command) {
    return vorn::test::run_program({"/bin/sh", "-c", command + " 2>&1"});
}

TEST_F(KeymgrdProcess, StateDirectoryOthersCouldWriteIsRefusedWithAMessage) {
    ASSERT_TRUE(keymgrd().stop());
    const struct {
        const char* name;
        mode_t mode;
        bool served;
    } cases[] = {{"open", 0777, false}, {"group-writable", 0770, false}, {"private", 0700, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string state = root() + "/state-" + c.name;
        ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
        ASSERT_EQ(chmod(state.c_str(), c.mode), 0);
        Keymgrd service(root() + "/run/" + c.name + ".sock", state);
        EXPECT_EQ(service.start(), c.served);
        if (!c.served) {
            vorn::test::ProgramRun run =
                run_with_errors(std::string(VORN_KEYMGRD_PATH) + " --socket " + root() +
                                "/run/x.sock --state " + state);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.output.find(state + ": a directory writable by other users"),
                      std::string::npos)
                << run.output;
        }
    }
}

// A database is built under a temporary name; whatever is found there at start, a link
// planted by someone or a file left by a killed start, goes, and a link is never followed.
TEST_F(KeymgrdProcess, WhatLiesAtTheTemporaryNameIsRemovedAtStartAndNeverFollowed) {
    const std::string target = root() + "/victim";
    std::ofstream(target) << "keep me\n";
    const struct {
        const char* what;
        void (*plant)(const std::string& temporary, const std::string& target);
    } cases[] = {
        {"a link", [](const std::string& temporary,
                      const std::string& victim) { symlink(victim.c_str(), temporary.c_str()); }},
        {"a half-built database",
         [](const std::string& temporary, const std::string&) {
             std::ofstream(temporary) << "SQLite format 3";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(keymgrd().stop());
        for (const char* file : {"/keymgr.db", "/keymgr.db-wal", "/keymgr.db-shm"}) {
            ::unlink((keymgrd().state_dir() + file).c_str());
        }
        const std::string temporary = keymgrd().state_dir() + "/keymgr.db.new";
        c.plant(temporary, target);
        ASSERT_TRUE(keymgrd().start());
        {
            kmi_osT_ os{{-1, 0, 0}};
            keymgr_cli cli(20, os);
            ASSERT_EQ(cli.passwordSet(0, "pw", ""), KMI_OK);
        }
        std::ifstream in(target);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, "keep me\n");
        EXPECT_EQ(keymgrd().show().output, "password=set\n");
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    }
}

TEST_F(KeymgrdProcess, NoCoreFileAndNoDumpOfTheService) {
    std::ifstream limits("/proc/" + std::to_string(keymgrd().pid()) + "/limits");
    std::string line;
    bool found = false;
    while (std::getline(limits, line)) {
        if (line.rfind("Max core file size", 0) == 0) {
            found = true;
            EXPECT_NE(line.find(" 0 "), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(found);
    if (geteuid() == 0) {
        GTEST_SKIP() << "as root every process's /proc entries belong to root; the "
                        "not-dumpable mark shows only for another user";
    }
    // A process that is not dumpable has its /proc entries owned by root.
    struct stat info {};
    ASSERT_EQ(stat(("/proc/" + std::to_string(keymgrd().pid()) + "/mem").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
}

TEST_F(KeymgrdProcess, HelpAndVersion) {
    vorn::test::ProgramRun help = vorn::test::run_program({VORN_KEYMGRD_PATH, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.output.rfind("usage: keymgrd", 0), 0u) << help.output;
    EXPECT_NE(help.output.find("LISTEN_FDS=1"), std::string::npos);
    vorn::test::ProgramRun version = vorn::test::run_program({VORN_KEYMGRD_PATH, "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "keymgrd 1.0\n");
}

TEST_F(KeymgrdProcess, ServesASocketHandedOverBySystemd) {
    const char* activate = "/usr/bin/systemd-socket-activate";
    if (access(activate, X_OK) != 0) {
        GTEST_SKIP() << "systemd-socket-activate (Debian package systemd) is not installed";
    }
    ASSERT_TRUE(keymgrd().stop());
    const std::string path = root() + "/run/activated.sock";
    int output = -1;
    pid_t pid = vorn::test::spawn(
        {activate, "-l", path, VORN_KEYMGRD_PATH, "--state", root() + "/activated-state"}, output);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 300 && !fs::exists(path); ++i) {
        usleep(10000);
    }
    ASSERT_TRUE(fs::exists(path)) << "systemd-socket-activate did not listen";
    setenv("VORN_KEYMGR_SOCKET", path.c_str(), 1);
    {
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli cli(20, os);
        EXPECT_EQ(cli.passwordSet(0, "pw", ""), KMI_OK) << "the first use starts keymgrd";
        EXPECT_EQ(cli.login(0, "pw"), KMI_OK);
        kmi_state state = KMI_STATE_FAILED;
        kmk_state keys = KMK_STATE_LOCKED;
        EXPECT_EQ(cli.probe(state, keys), KMI_OK);
        EXPECT_EQ(keys, KMK_STATE_UNLOCKED);
    }
    // keymgrd took the activator's place; it stops on SIGTERM and leaves the socket.
    kill(pid, SIGTERM);
    std::string text;
    EXPECT_EQ(
        vorn::test::reap(pid, output, text, vorn::test::now_ms() + vorn::test::kProgramWaitMs), 0);
    EXPECT_NE(text.find("keymgrd: serving " + path), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(path));
}

// Whatever the socket's mode (a handed-over socket may be open to all), another user's
// requests are refused and change nothing.
TEST_F(KeymgrdProcess, AnotherUsersClientIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another user";
    }
    ASSERT_EQ(chmod(root().c_str(), 0711), 0);
    ASSERT_EQ(chmod((root() + "/run").c_str(), 0711), 0);
    ASSERT_EQ(chmod(keymgrd().socket_path().c_str(), 0666), 0);
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(10);
        }
        kmi_osT_ os{{-1, 0, 0}};
        keymgr_cli cli(20, os);
        _exit(cli.passwordSet(0, "taken over", ""));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), KMI_ERR_REFUSED);
    EXPECT_EQ(keymgrd().show().output, "password=none\n");
}

// A store that cannot be read as one, the database or an earlier state file to be moved
// into it, stops the start with its name, and stays as it was.
TEST_F(KeymgrdProcess, AStoreThatCannotBeReadStopsTheStartAndIsKept) {
    const struct {
        const char* file;
        std::string text;
        const char* why;
    } broken[] = {
        {"keymgr.state", "something else\n", "line 1: not a key manager state file"},
        {"keymgr.state", "vorn-keymgr 1\nattr\t1\tzz\tDESCRIPTION\tx\n", "line 2: bad node id"},
        {"keymgr.state", "vorn-keymgr 1\nattr\t99\t01\tDESCRIPTION\tx\n", "bad name-space id"},
        {"keymgr.state", "vorn-keymgr 1\nattr\t1\t01\tDESCRIPTION\tbad\\q\n", "bad attribute text"},
        {"keymgr.state", "vorn-keymgr 1\npassword\n", "unknown record"},
        {"keymgr.state", "", "the file is empty"},
        {"keymgr.state", "vorn-keymgr 2\n", "no password record"},
        {"keymgr.db", "", "the file is empty"},
        {"keymgr.db",
         "something else, longer than a database header of one hundred bytes, "
         "so that SQLite reads it as one and finds it is not\n",
         "not a key manager database"},
    };
    ASSERT_TRUE(keymgrd().stop());
    for (const auto& c : broken) {
        SCOPED_TRACE(c.text);
        for (const char* file :
             {"/keymgr.db", "/keymgr.db-wal", "/keymgr.db-shm", "/keymgr.state"}) {
            ::unlink((keymgrd().state_dir() + file).c_str());
        }
        const std::string file = keymgrd().state_dir() + "/" + c.file;
        std::ofstream(file, std::ios::trunc) << c.text;
        vorn::test::ProgramRun run =
            run_with_errors(std::string(VORN_KEYMGRD_PATH) + " --socket " + root() +
                            "/run/x.sock --state " + keymgrd().state_dir());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(file), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.why), std::string::npos) << run.output;
        EXPECT_EQ(keymgrd().show().status, 1);
        std::ifstream in(file);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, c.text);
        EXPECT_EQ(fs::exists(keymgrd().state_dir() + "/keymgr.db"),
                  c.file == std::string("keymgr.db"));
    }
}

// A database made by something else (no key manager tables) is no store either.
TEST_F(KeymgrdProcess, ADatabaseOfSomethingElseIsRefused) {
    ASSERT_TRUE(keymgrd().stop());
    const std::string file = keymgrd().state_dir() + "/keymgr.db";
    for (const char* name : {"/keymgr.db", "/keymgr.db-wal", "/keymgr.db-shm"}) {
        ::unlink((keymgrd().state_dir() + name).c_str());
    }
    ASSERT_EQ(vorn::test::query_database(file, "CREATE TABLE other(x)"), "");
    EXPECT_FALSE(keymgrd().start());
    EXPECT_EQ(keymgrd().last_status(), 1);
}

TEST_F(KeymgrdProcess, ShowNeedsAnExistingStateDirectory) {
    Keymgrd missing(root() + "/unused.sock", root() + "/no-such-dir");
    vorn::test::ProgramRun shown = missing.show();
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.output, "");
}

TEST_F(KeymgrdProcess, BadArgumentsGiveUsage) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {VORN_KEYMGRD_PATH},
             {VORN_KEYMGRD_PATH, "--socket", "/tmp/x.sock"},
             {VORN_KEYMGRD_PATH, "--state"},
             {VORN_KEYMGRD_PATH, "--state", root(), "--bogus"},
             {VORN_KEYMGRD_PATH, "--state", root(), "--idle-lock"},
             {VORN_KEYMGRD_PATH, "--state", root(), "--idle-lock", "ten"},
             {VORN_KEYMGRD_PATH, "--state", root(), "--idle-lock", "-1"},
             {VORN_KEYMGRD_PATH, "--state", root(), "--idle-lock", "99999999999"},
         }) {
        EXPECT_EQ(vorn::test::run_program(arguments).status, 2) << arguments.back();
    }
}

// The client alone.
class KeymgrClient : public vorn::test::ScratchRootTest {};

TEST_F(KeymgrClient, WithoutServiceEveryCallFailsAndProbeReportsFailure) {
    const std::string paths[] = {
        socket_path(), std::string(200, 'x'), // longer than a socket path can be
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        setenv("VORN_KEYMGR_SOCKET", path.c_str(), 1);
        vorn::test::KeymgrSession cli;
        const vorn::test::KeymgrProbe probe = vorn::test::probe_keymgr();
        EXPECT_NE(probe.error, KMI_OK);
        EXPECT_EQ(probe.state, KMI_STATE_FAILED);
        EXPECT_NE(cli->login(0, "pw"), KMI_OK);
        EXPECT_NE(cli->passwordSet(0, "pw", ""), KMI_OK);
        vorn_name_t record{};
        Xstring name("DESCRIPTION");
        Xstring value("v");
        auto* attribute = new vorn_attrib(VORN_ATTR_TEXT, name, value);
        EXPECT_NE(cli->certEdit(record, &attribute), KMI_OK);
        delete attribute;
    }
}

TEST_F(KeymgrClient, DefaultSocketFollowsTheRuntimeDirectory) {
    // A keymgrd on the default path under XDG_RUNTIME_DIR is what the client finds.
    std::string runtime = root() + "/runtime";
    unsetenv("VORN_KEYMGR_SOCKET");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        Keymgrd service(runtime + "/vorn/keymgr.sock", runtime + "/state");
        ASSERT_TRUE(service.start());
        const vorn::test::KeymgrProbe probe = vorn::test::probe_keymgr();
        EXPECT_EQ(probe.error, KMI_OK);
        EXPECT_EQ(probe.state, KMI_STATE_WORKING);
    }
}

TEST_F(KeymgrClient, AttributeKeepsItsOwnCopies) {
    auto* name = new Xstring("DESCRIPTION");
    auto* value = new Xstring("a description");
    vorn_attrib attribute(VORN_ATTR_TEXT, *name, *value);
    delete name;
    delete value;
    EXPECT_EQ(attribute.type(), VORN_ATTR_TEXT);
    EXPECT_STREQ(attribute.name().c_str(), "DESCRIPTION");
    EXPECT_STREQ(attribute.value().c_str(), "a description");

    Xstring copy("first");
    Xstring other("second");
    copy = other;
    const Xstring& same = copy; // assigning a string to itself keeps its text
    copy = same;
    EXPECT_STREQ(copy.c_str(), "second");
    EXPECT_STREQ(Xstring(nullptr).c_str(), "");
}

} // namespace
