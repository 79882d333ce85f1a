/*
 * Writes text into a file opened write-only and created with mode 0644. Without overwrite, O_EXCL
 * makes an existing path fail with kExistsAlready; with overwrite, the file is truncated. The
 * result is "" when written, else the reason.
 */
#include "output_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "secure/descriptor.h"

namespace vornconfig {

const char kExistsAlready[] = "exists already";

std::string write_output_file(const std::string& path, const std::string& text, bool overwrite) {
    // O_EXCL also refuses a symbolic link, dangling or not, so nothing is written through it.
    vorn::secure::Descriptor file(::open(
        path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (overwrite ? O_TRUNC : O_EXCL), 0644));
    if (file.get() < 0) {
        return errno == EEXIST ? std::string(kExistsAlready)
                               : std::string("cannot be written: ") + std::strerror(errno);
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked, so it loops on the remainder.
    while (done < text.size()) {
        const ssize_t wrote = ::write(file.get(), text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes is reported as EIO so the loop cannot spin.
        if (wrote <= 0) {
            return std::string("cannot be written: ") + std::strerror(wrote < 0 ? errno : EIO);
        }
        done += static_cast<std::size_t>(wrote);
    }
    // A failed close also counts as not written.
    return file.close() ? "" : std::string("cannot be written: ") + std::strerror(errno);
}

} // namespace vornconfig
