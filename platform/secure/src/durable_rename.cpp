#include "secure/durable_rename.h"

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace vorn::secure {
namespace {

// The directory's own entries written out, so that the rename is on the disk too.
void sync_directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

} // namespace

bool durable_rename(const std::string& fresh, const std::string& path) {
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
        return false;
    }
    sync_directory_of(path);
    return true;
}

} // namespace vorn::secure
