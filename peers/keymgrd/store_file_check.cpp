/*
 * Opens the store file through TrustedFile and refuses it when that fails or when the file is
 * empty.
 */
#include "store_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "secure/trusted_file.h"

namespace vorn::keymgr {

bool store_file_trusted(const std::string& path, std::string& error) {
    vorn::secure::TrustedFile opened(path, O_RDONLY);
    if (!opened.is_open()) {
        error = opened.why() + "; refused";
        return false;
    }
    struct stat status {};
    // A failed fstat does not refuse the file; only a size of exactly zero does.
    if (::fstat(opened.descriptor(), &status) == 0 && status.st_size == 0) {
        error = path + ": the file is empty, not a key manager database; refused, and left "
                       "as it is";
        return false;
    }
    return true;
}

} // namespace vorn::keymgr
