// Every file the host reads for the key manager (an import, addkey's choice, a file dropped
// on the window) is opened here and checked before a byte of it is read: only a regular file
// (a FIFO, a device, a socket or a directory is refused at once, never opened to wait on),
// not empty, and read in bounded pieces, so that no file, whatever its size, fills memory.
// Each refusal says why in words of its own, without the path: the caller names the file.
// A link is followed: the user names the file, and the system's certificates are links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "keymgr_wire.h"
#include "secure/descriptor.h"
#include "secure/secret_bytes.h"

namespace vornconfig {

// The most a certificate's or a key's file may hold, and each certificate of a bundle: what
// the key manager takes in one addition.
constexpr std::size_t kFileLimit = vorn::keymgr::kMaxEntryData;

class BoundedFile {
public:
    // Opens a host path without waiting; why() says what stopped it.
    explicit BoundedFile(const std::string& hostPath);

    bool is_open() const { return m_why.empty(); }
    // "no such file", "is a directory, not a file", "is a FIFO, not a file", "is a device,
    // not a file", "is a socket, not a file", "is empty", "not allowed to read it",
    // "another program holds it", "cannot be read (REASON)"; after read() failed, its reason.
    const std::string& why() const { return m_why; }
    // The size the file had when it was opened.
    std::uint64_t size() const { return m_size; }

    // Appends up to count bytes from where the last read ended; false with why() set when
    // the file could not be read. Nothing appended and true: the end.
    bool read(vorn::secure::SecretBytes& into, std::size_t count);

private:
    std::string m_why; // first: opening the file sets it
    std::uint64_t m_size = 0;
    vorn::secure::Descriptor m_file;
};

// "larger than 64 KiB (SIZE), so not a key or certificate file".
std::string too_large(std::uint64_t size);

// The whole file, at most kFileLimit bytes, into memory for secrets (a key file's bytes);
// "" when read, else why not.
std::string read_bounded(const std::string& hostPath, vorn::secure::SecretBytes& bytes);

} // namespace vornconfig
