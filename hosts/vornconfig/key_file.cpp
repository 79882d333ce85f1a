#include "key_file.h"

#include "windows.h"

namespace vornconfig {

namespace {

// Closes the platform handle on every path.
class Handle {
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() {
        if (valid()) {
            CloseHandle(m_handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::string open_failure(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "no such file";
    case ERROR_ACCESS_DENIED:
        return "not allowed to read it";
    case ERROR_SHARING_VIOLATION:
        return "another program holds it";
    default:
        return "cannot be opened (error " + std::to_string(error) + ")";
    }
}

} // namespace

std::string KeyFile::read(const std::string& path) {
    const Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return open_failure(GetLastError());
    }
    // One buffer of the largest size taken, so the bytes never move as they come; one byte
    // more tells a file over the limit, whatever size it claims.
    m_bytes = vorn::secure::SecretBytes(kLimit + 1);
    if (!m_bytes.ok()) {
        return "cannot be read (no memory for it)";
    }
    std::size_t filled = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), m_bytes.data() + filled,
                      static_cast<DWORD>(m_bytes.size() - filled), &got, nullptr)) {
            m_bytes = vorn::secure::SecretBytes();
            const DWORD error = GetLastError();
            return error == ERROR_ACCESS_DENIED
                       ? std::string("cannot be read (a directory?)")
                       : "cannot be read (error " + std::to_string(error) + ")";
        }
        filled += got;
        if (got == 0 || filled == m_bytes.size()) {
            break;
        }
    }
    if (filled > kLimit) {
        m_bytes = vorn::secure::SecretBytes();
        return "larger than " + std::to_string(kLimit / 1024) +
               " KiB, so not a key or certificate file";
    }
    m_bytes.resize(filled); // shrinking keeps the block: nothing is copied
    return "";
}

} // namespace vornconfig
