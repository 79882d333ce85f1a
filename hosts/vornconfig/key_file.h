// A key or certificate file as the file dialog names it, read through the platform (the
// dialog hands back a Windows path). Its bytes may hold a private key: they are read
// straight into memory for secrets, never an ordinary string, and wiped when they go.
#pragma once

#include <cstddef>
#include <string>

#include "secure/secret_bytes.h"

namespace vornconfig {

class KeyFile {
public:
    // Far above any certificate or key file; anything larger is not one.
    static constexpr std::size_t kLimit = 64 * 1024;

    // Reads the whole file; "" when read, else why not (in words, without the path).
    std::string read(const std::string& path);
    const vorn::secure::SecretBytes& bytes() const { return m_bytes; }

private:
    vorn::secure::SecretBytes m_bytes;
};

} // namespace vornconfig
