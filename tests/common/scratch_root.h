// Scratch space for one test: a temporary directory removed at the end, and a fresh
// VORN_ROOT in one, with helpers to lay out and read files on its drive C.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "program.h"

namespace vorn::test {

// A new empty directory under /tmp, removed with everything in it when this ends.
class ScratchDirectory {
public:
    ScratchDirectory();
    // From now on, in this process, new ones are made in directory instead of /tmp: a
    // small disk of a test's own, mounted there so that it hides nothing else.
    static void make_under(const std::string& directory);
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory();

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A scratch directory as VORN_ROOT: drive C with its WINDOWS folder, driver modules looked
// for in <root>/drivers (none there), the packet status at packet_status() (none there),
// and none of the platform's other settings inherited.
class ScratchRoot {
public:
    ScratchRoot();

    const std::string& root() const { return m_directory.path(); }
    std::string drive_c() const { return root() + "/drive_c"; }
    std::string packet_status() const { return root() + "/vornd.status"; }

    // Where driver modules are looked for from now on.
    static void use_drivers(const std::string& directory);

    // The host path of a path on drive C written with forward slashes ("WINDOWS/X.INI").
    std::string on_c(const std::string& relative) const { return drive_c() + "/" + relative; }

    void write(const std::string& relative, const std::string& contents) const;
    std::optional<std::string> read(const std::string& relative) const {
        return read_host(on_c(relative));
    }
    bool exists(const std::string& relative) const;

    static std::optional<std::string> read_host(const std::string& path);

private:
    ScratchDirectory m_directory;
};

// A fixture with a ScratchRoot per test and VORN_KEYMGR_SOCKET at socket_path() in it
// (nothing listens there until a test starts a key manager).
class ScratchRootTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Where driver modules are looked for; none by default.
    virtual std::string driver_path() const { return root() + "/drivers"; }

    const std::string& root() const { return m_scratch.root(); }
    std::string socket_path() const { return root() + "/run/keymgr.sock"; }
    const ScratchRoot& scratch() const { return m_scratch; }

private:
    ScratchRoot m_scratch;
};

} // namespace vorn::test
