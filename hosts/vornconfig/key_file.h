// A key or certificate file as the file dialog names it (the dialog hands back a Windows
// path, found on the host as the platform finds it). Its bytes may hold a private key: they
// are read straight into memory for secrets, never an ordinary string, and wiped when they
// go; the file is checked and read within bounds as every file the host reads is
// (bounded_file.h).
#pragma once

#include <string>

#include "secure/secret_bytes.h"

namespace vornconfig {

class KeyFile {
public:
    // Reads the whole file; "" when read, else why not (in words, without the path).
    std::string read(const std::string& windowsPath);
    const vorn::secure::SecretBytes& bytes() const { return m_bytes; }

private:
    vorn::secure::SecretBytes m_bytes;
};

} // namespace vornconfig
