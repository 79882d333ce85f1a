// Files that another user may have planted, opened only when they can be trusted: never
// through a symbolic link, never waiting on a FIFO or a device, only a regular file that
// this user or root owns and nobody else can write, in a directory that passes the trust
// rule for directories (trusted_directory.h).
#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

#include "secure/trusted_directory.h"

namespace vorn::secure {

// What a file of this type is when it is no regular file: "a directory", "a FIFO",
// "a socket", "a symbolic link" or "a device"; nullptr for a regular file and for a type
// none of these names.
const char* special_file_type(mode_t mode);

// Why an open file cannot be trusted (not a regular file, another user's, writable by
// others), as "PATH: reason"; nothing when it can.
std::optional<std::string> untrusted_file(const std::string& path, int descriptor);

// A file opened and checked, closed when this ends.
class TrustedFile {
public:
    // Opens path with flags (O_RDONLY, O_RDWR, O_WRONLY, with O_CREAT and mode as wanted);
    // its directory is checked too. Nothing blocks.
    TrustedFile(const std::string& path, int flags, mode_t mode = 0600);
    TrustedFile(const TrustedFile&) = delete;
    TrustedFile& operator=(const TrustedFile&) = delete;
    ~TrustedFile();

    bool is_open() const { return m_descriptor >= 0; }
    int descriptor() const { return m_descriptor; }
    // There is no file at path (and none was to be created).
    bool missing() const { return m_missing; }
    // Why it is not open, as "PATH: reason".
    const std::string& why() const { return m_why; }
    // The descriptor, now the caller's to close.
    int release();

private:
    int m_descriptor = -1;
    bool m_missing = false;
    std::string m_why;
};

} // namespace vorn::secure
