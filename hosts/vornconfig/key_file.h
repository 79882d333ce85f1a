// A key or certificate file as the file dialog names it, read through the platform (the
// dialog hands back a Windows path). Its bytes may hold a private key: they are wiped when
// the object goes.
#pragma once

#include <cstddef>
#include <string>

namespace vornconfig {

class KeyFile {
public:
    // Far above any certificate or key file; anything larger is not one.
    static constexpr std::size_t kLimit = 64 * 1024;

    KeyFile() = default;
    ~KeyFile();
    KeyFile(const KeyFile&) = delete;
    KeyFile& operator=(const KeyFile&) = delete;

    // Reads the whole file; "" when read, else why not (in words, without the path).
    std::string read(const std::string& path);
    std::string& bytes() { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace vornconfig
