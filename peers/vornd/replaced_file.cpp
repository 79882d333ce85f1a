#include "replaced_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "keymgr_wire.h"
#include "secure/descriptor.h"
#include "secure/durable_rename.h"

namespace vorn::packet {

namespace {

std::string failure(const std::string& path, const char* what) {
    return path + ": " + what + " (" + std::strerror(errno) + ")";
}

// The new version under a name nobody else holds (O_CREAT|O_EXCL: never an existing file
// or a link), written and on the disk; why not, with nothing left behind.
std::optional<std::string> write_fresh(std::string& fresh, std::string_view text) {
    vorn::secure::Descriptor file(::mkostemp(fresh.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return failure(fresh, "cannot be created");
    }
    // Readers of other users (the settings tool, the driver) read the status.
    if (::fchmod(file.get(), 0644) != 0 ||
        !keymgr::write_all(file.get(), text.data(), text.size()) || ::fsync(file.get()) != 0 ||
        !file.close()) {
        std::string why = failure(fresh, "cannot be written");
        ::unlink(fresh.c_str());
        return why;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> replace_file(const std::string& path, std::string_view text) {
    std::string fresh = path + ".XXXXXX";
    if (std::optional<std::string> why = write_fresh(fresh, text)) {
        return why;
    }
    if (!vorn::secure::durable_rename(fresh, path)) {
        std::string why = failure(path, "cannot be replaced");
        ::unlink(fresh.c_str());
        return why;
    }
    return std::nullopt;
}

} // namespace vorn::packet
