// What the next-start tests share: a layout of replaced files with their backups,
// scheduled through the store or WININIT.INI as an uninstallation leaves them, and a
// picture of every file under the scratch root to show that something changed nothing.
#pragma once

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <windows.h>

#include "child_process.h"
#include "kernel/pending.h"
#include "scratch_root.h"

namespace vorn::test {

// A program run with a list of arguments.
inline ProgramRun run_with(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

// Starts the program again and again, each killed (SIGKILL, as a power cut ends it) after a
// random moment of up to `longest` microseconds, until one finishes first or `attempts`
// have been killed; the number killed. The moments come from `seed`, so a failure repeats.
inline int kill_at_random_moments(const std::string& program, int attempts, useconds_t longest,
                                  unsigned seed) {
    std::mt19937 random(seed);
    int kills = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        ChildSetup setup;
        setup.argv = {program};
        setup.output = "/dev/null";
        ChildProcess start(setup);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, longest)(random));
        start.kill_now();
        if (start.exit_status() != -1) {
            break; // it finished before the kill
        }
        ++kills;
    }
    return kills;
}

// Every file under a directory (and every directory, as "<dir>"), with its contents.
inline std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string relative = std::filesystem::relative(entry.path(), root).string();
        files[relative] = entry.is_directory()
                              ? std::string("<dir>")
                              : ScratchRoot::read_host(entry.path().string()).value_or("?");
    }
    return files;
}

// Replaced files R<i>.DLL with their backups R<i>.BFP: `storeEntries` of them scheduled
// as the NT family does (delete the file, then move the backup over it), `wininitLines`
// through WININIT.INI as the 95 family does.
struct Restoration {
    int storeEntries = 0;
    int wininitLines = 0;

    static std::string file(int i) { return "SYS/R" + std::to_string(i) + ".DLL"; }
    static std::string backup(int i) { return "SYS/R" + std::to_string(i) + ".BFP"; }
    static std::string windows(const std::string& relative) {
        std::string path = "C:\\" + relative;
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path;
    }

    void lay_out(const ScratchRoot& root) const {
        std::string wininit = "[Rename]\r\n";
        for (int i = 0; i < storeEntries + wininitLines; ++i) {
            root.write(file(i), "product " + std::to_string(i));
            root.write(backup(i), "original " + std::to_string(i));
            if (i < storeEntries) {
                ASSERT_TRUE(
                    MoveFileExA(windows(file(i)).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
                ASSERT_TRUE(MoveFileExA(windows(backup(i)).c_str(), windows(file(i)).c_str(),
                                        MOVEFILE_DELAY_UNTIL_REBOOT));
            } else {
                wininit += windows(file(i)) + "=" + windows(backup(i)) + "\r\n";
            }
        }
        if (wininitLines > 0) {
            root.write("WINDOWS/WININIT.INI", wininit);
        }
    }

    // Every replaced file holds its backup's contents, no backup is left, nothing waits.
    void expect_restored(const ScratchRoot& root, const std::string& when) const {
        for (int i = 0; i < storeEntries + wininitLines; ++i) {
            EXPECT_EQ(root.read(file(i)), "original " + std::to_string(i)) << when;
            EXPECT_FALSE(root.exists(backup(i))) << when;
        }
        EXPECT_TRUE(vorn::kernel::read_pending_operations().empty()) << when;
        EXPECT_EQ(ScratchRoot::read_host(vorn::kernel::pending_operations_path()).value_or(""), "")
            << when;
        if (wininitLines > 0) {
            EXPECT_FALSE(root.exists("WINDOWS/WININIT.INI")) << when;
            EXPECT_TRUE(root.exists("WINDOWS/WININIT.BAK")) << when;
        }
    }
};

} // namespace vorn::test
