// Whatever is planted at the store's path or at WININIT.INI (a link, a FIFO, another
// user's file, a file or directory others can write) is refused with the path and the
// reason: nothing in it is carried out, nothing it names is touched, and nothing waits.
#include <fstream>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "boot_fixture.h"

namespace {

using vorn::test::ScratchRoot;

// The user "nobody" owns what another user planted; only root can make such a file.
constexpr uid_t kOtherUser = 65534;

struct Plant {
    const char* what;
    // Puts something at path (whose directory is dir); false when it cannot be done here.
    bool (*plant)(const std::string& path, const std::string& victim);
    const char* why; // in the refusal
};

bool symbolic_link(const std::string& path, const std::string& victim) {
    return ::symlink(victim.c_str(), path.c_str()) == 0;
}

bool dangling_link(const std::string& path, const std::string& victim) {
    return ::symlink((victim + ".made").c_str(), path.c_str()) == 0;
}

bool fifo(const std::string& path, const std::string& /*victim*/) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

bool writable_by_others(const std::string& path, const std::string& victim) {
    std::filesystem::copy_file(victim, path);
    return ::chmod(path.c_str(), 0666) == 0;
}

bool another_users(const std::string& path, const std::string& victim) {
    std::filesystem::copy_file(victim, path);
    return ::geteuid() == 0 && ::chown(path.c_str(), kOtherUser, kOtherUser) == 0;
}

bool in_a_directory_others_can_write(const std::string& path, const std::string& victim) {
    std::filesystem::copy_file(victim, path);
    return ::chmod(std::filesystem::path(path).parent_path().c_str(), 01777) == 0;
}

const Plant kPlants[] = {
    {"a symbolic link", symbolic_link, "a symbolic link, not a regular file"},
    {"a dangling link", dangling_link, "a symbolic link, not a regular file"},
    {"a FIFO", fifo, "a FIFO, not a regular file"},
    {"a file others can write", writable_by_others, "writable by other users"},
    {"another user's file", another_users, "owned by another user"},
    {"a directory others can write", in_a_directory_others_can_write,
     "a directory writable by other users"},
};

// The contents the planted thing would carry out: a deletion of VICTIM.DLL.
std::string victim_contents(bool store) {
    return store ? "00000000\tC:\\VICTIM.DLL\t\n" : "[Rename]\r\nNUL=C:\\VICTIM.DLL\r\n";
}

void expect_refused(bool store) {
    for (const Plant& plant : kPlants) {
        for (bool dryRun : {false, true}) {
            ScratchRoot root;
            root.write("VICTIM.DLL", "keep");
            const std::string victim = root.root() + "/victim";
            { std::ofstream(victim, std::ios::binary) << victim_contents(store); }
            const std::string path =
                store ? vorn::kernel::pending_operations_path() : root.on_c("WINDOWS/WININIT.INI");
            if (!plant.plant(path, victim)) {
                continue; // another user's file needs root
            }
            std::vector<std::string> argv = {VORNBOOT_PROGRAM};
            if (dryRun) {
                argv.push_back("--dry-run");
            }
            auto run = vorn::test::run_program(argv);
            std::string when =
                std::string(plant.what) + (dryRun ? ", dry run" : "") + ":\n" + run.output;
            EXPECT_EQ(run.status, 1) << when;
            EXPECT_NE(run.output.find(plant.why), std::string::npos) << when;
            EXPECT_NE(run.output.find("refused, nothing"), std::string::npos) << when;
            EXPECT_EQ(root.read("VICTIM.DLL"), "keep") << when;
            EXPECT_EQ(ScratchRoot::read_host(victim), victim_contents(store)) << when;
            EXPECT_FALSE(std::filesystem::exists(victim + ".made")) << when;
        }
    }
}

TEST(Planted, AtTheStoresPath) {
    expect_refused(true);
}

TEST(Planted, AtWinInit) {
    expect_refused(false);
}

// Where the store's next version is written: the renames of WININIT.INI cannot be taken,
// and the start (and a dry run, which predicts it) says where and why, leaving WININIT.INI
// for the next start and whatever was planted as it was.
TEST(Planted, WhereTheStoresNextVersionGoes) {
    for (const Plant& plant : kPlants) {
        if (plant.plant == in_a_directory_others_can_write) {
            continue; // that refuses the store itself: AtTheStoresPath
        }
        for (bool dryRun : {false, true}) {
            ScratchRoot root;
            root.write("OLD.DLL", "old");
            root.write("WINDOWS/WININIT.INI", "[Rename]\r\nC:\\NEW.DLL=C:\\OLD.DLL\r\n");
            const std::string victim = root.root() + "/victim";
            { std::ofstream(victim, std::ios::binary) << "keep"; }
            const std::string next = vorn::kernel::pending_operations_path() + ".next";
            if (!plant.plant(next, victim)) {
                continue; // another user's file needs root
            }
            std::vector<std::string> argv = {VORNBOOT_PROGRAM};
            if (dryRun) {
                argv.push_back("--dry-run");
            }
            const auto run = vorn::test::run_program(argv);
            const std::string when =
                std::string(plant.what) + (dryRun ? ", dry run" : "") + ":\n" + run.output;
            EXPECT_EQ(run.status, 1) << when;
            EXPECT_NE(run.output.find(std::string(dryRun ? "would fail: " : "failed: ") +
                                      "record the renames of C:\\WINDOWS\\WININIT.INI in " +
                                      vorn::kernel::pending_operations_path() + ": " + next + ": " +
                                      plant.why),
                      std::string::npos)
                << when;
            EXPECT_NE(run.output.find("left for the next start"), std::string::npos) << when;
            EXPECT_TRUE(root.exists("WINDOWS/WININIT.INI")) << when;
            EXPECT_EQ(root.read("OLD.DLL"), "old") << when;
            EXPECT_FALSE(root.exists("NEW.DLL")) << when;
            EXPECT_EQ(ScratchRoot::read_host(victim), "keep") << when;
            EXPECT_FALSE(std::filesystem::exists(victim + ".made")) << when;
        }
    }
}

} // namespace
