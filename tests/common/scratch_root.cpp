/*
 * Gives tests throwaway directories and points the platform's environment variables at one of
 * them. The base directory lives in a function-local static, so make_under affects every later
 * ScratchDirectory. ScratchRootTest's member ScratchRoot is constructed before SetUp, so SetUp's
 * use_drivers replaces the default driver path set by the constructor.
 */
#include "scratch_root.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vorn::test {

namespace {

// A function-local static is initialised on first use, whatever the order of static
// initialisation.
std::string& scratch_base() {
    static std::string base = "/tmp";
    return base;
}

} // namespace

void ScratchDirectory::make_under(const std::string& directory) {
    scratch_base() = directory;
}

ScratchDirectory::ScratchDirectory() {
    // No dash in the name: the uninstaller's "-c" must not occur in a path by chance.
    std::string pattern = scratch_base() + "/vornscratchXXXXXX";
    // mkdtemp rewrites the six X's in place, which is why it needs the writable data() buffer; the
    // directory it makes has mode 0700.
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        // m_path stays empty, so the destructor removes nothing.
        return;
    }
    m_path = made;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    if (!m_path.empty()) {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
}

ScratchRoot::ScratchRoot() {
    ::setenv("VORN_ROOT", root().c_str(), 1);
    use_drivers(root() + "/drivers");
    // The driver module answers from this packet status; none is there until a test plants it.
    ::setenv("VORN_PACKET_STATUS", packet_status().c_str(), 1);
    ::unsetenv("VORN_RESTART_COMMAND");
    ::unsetenv("VORN_PLATFORM");
    ::unsetenv("VORN_CODEPAGE");
    // Clearing every drive variable from A to Z stops drive mappings inherited from the
    // environment from reaching the test.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        ::unsetenv((std::string("VORN_DRIVE_") + letter).c_str());
    }
    std::filesystem::create_directories(drive_c() + "/WINDOWS");
}

void ScratchRoot::use_drivers(const std::string& directory) {
    ::setenv("VORN_DRIVER_PATH", directory.c_str(), 1);
}

void ScratchRoot::write(const std::string& relative, const std::string& contents) const {
    const std::filesystem::path path = on_c(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    out.close();
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

bool ScratchRoot::exists(const std::string& relative) const {
    std::error_code ignored;
    // symlink_status makes a dangling symbolic link count as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(on_c(relative), ignored));
}

std::optional<std::string> ScratchRoot::read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ScratchRootTest::SetUp() {
    // Calls the virtual driver_path, so a derived fixture can choose its own driver directory.
    ScratchRoot::use_drivers(driver_path());
    ::setenv("VORN_KEYMGR_SOCKET", socket_path().c_str(), 1);
}

} // namespace vorn::test
