// File mappings over mmap. A mapping object shares the file's descriptor, so the file may be
// closed while the mapping lives; views keep the pages after both are closed.
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/file_object.h"
#include "kernel/handles.h"
#include "kernel/host_errors.h"
#include "win32/mapping.h"

namespace {

constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;

// Its size is the mapping's full length, possibly past the file's size when it was made; writable
// only when created with PAGE_READWRITE.
class MappingObject : public vorn::kernel::KernelObject {
public:
    MappingObject(std::shared_ptr<const vorn::kernel::HostDescriptor> descriptor,
                  std::uint64_t size, bool writable)
        : m_descriptor(std::move(descriptor)), m_size(size), m_writable(writable) {}

    int descriptor() const { return m_descriptor->get(); }
    std::uint64_t size() const { return m_size; }
    bool writable() const { return m_writable; }

private:
    std::shared_ptr<const vorn::kernel::HostDescriptor> m_descriptor;
    std::uint64_t m_size;
    bool m_writable;
};

std::mutex s_viewLock;
std::map<const void*, std::size_t> s_views; // address -> length, for unmapping

} // namespace

HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect,
                                 DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name) {
    using namespace vorn::kernel;
    auto object = find_handle_as<FileObject>(file);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // PAGE_WRITECOPY is accepted but gives a mapping that is not writable, so its views are
    // read-only or copy-on-write; named mappings are refused.
    bool writable = protect == PAGE_READWRITE;
    if ((protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY) ||
        name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (writable && !object->writable()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat info {};
    // A size the file object already knows, any non-negative value, is used instead of asking
    // fstat.
    std::int64_t known = object->known_size();
    if (known < 0 && ::fstat(object->descriptor(), &info) != 0) {
        fail_with_errno();
        return nullptr;
    }
    auto fileSize = static_cast<std::uint64_t>(known >= 0 ? known : info.st_size);
    // The two halves make one 64-bit size: high 1 and low 0 give 4294967296 bytes. Zero means the
    // whole file, refused for an empty one.
    std::uint64_t size = (std::uint64_t{maximumSizeHigh} << 32) | maximumSizeLow;
    if (size == 0) {
        if (fileSize == 0) {
            SetLastError(ERROR_FILE_INVALID);
            return nullptr;
        }
        size = fileSize;
    }
    if (size > fileSize) {
        // A read-only mapping cannot grow the file, so one larger than it fails.
        if (!writable) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // The growth gets its blocks now: a mapping over blocks the disk cannot give
        // would fault (SIGBUS) at the first write instead of failing here.
        int error = ::posix_fallocate(object->descriptor(), static_cast<off_t>(fileSize),
                                      static_cast<off_t>(size - fileSize));
        // posix_fallocate returns its error number rather than setting errno, so error is what
        // gets translated; the file is first cut back to fileSize, retrying ftruncate on EINTR, so
        // partly allocated growth does not stay.
        if (error != 0) {
            while (::ftruncate(object->descriptor(), static_cast<off_t>(fileSize)) != 0 &&
                   errno == EINTR) {
            }
            SetLastError(error_from_errno(error));
            return nullptr;
        }
        // The file object is told of the growth, the file now being size bytes long.
        object->size_changed(static_cast<std::int64_t>(size));
    }
    SetLastError(ERROR_SUCCESS);
    return insert_handle(
        std::make_shared<MappingObject>(object->shared_descriptor(), size, writable));
}

LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh,
                            DWORD fileOffsetLow, SIZE_T bytes) {
    using namespace vorn::kernel;
    auto object = find_handle_as<MappingObject>(mapping);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::uint64_t offset = (std::uint64_t{fileOffsetHigh} << 32) | fileOffsetLow;
    // The offset must be a multiple of the host page size, as mmap requires.
    if (offset % static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // With a 10000-byte mapping and 4096-byte pages: offset 8192 with bytes 0 maps the remaining
    // 1808 bytes, while offset 8192 with bytes 2000, or offset 12288, fails.
    if (offset > object->size() || (bytes == 0 && offset == object->size()) ||
        bytes > object->size() - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::size_t length = bytes != 0 ? bytes : static_cast<std::size_t>(object->size() - offset);
    // FILE_MAP_COPY asks for write protection yet is allowed on a read-only mapping; the view is
    // private, its writes kept from the file, only when desiredAccess is exactly FILE_MAP_COPY.
    bool wantsWrite = (desiredAccess & (FILE_MAP_WRITE | FILE_MAP_COPY)) != 0;
    if ((desiredAccess & FILE_MAP_WRITE) != 0 && !object->writable()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int protection = PROT_READ | (wantsWrite ? PROT_WRITE : 0);
    int sharing = desiredAccess == FILE_MAP_COPY ? MAP_PRIVATE : MAP_SHARED;
    void* view = ::mmap(nullptr, length, protection, sharing, object->descriptor(),
                        static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        fail_with_errno();
        return nullptr;
    }
    // The length is recorded because munmap needs it and UnmapViewOfFile is given only the
    // address.
    std::lock_guard guard(s_viewLock);
    s_views.emplace(view, length);
    return view;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID baseAddress) {
    std::size_t length = 0;
    {
        std::lock_guard guard(s_viewLock);
        // Only a base address that MapViewOfFile returned is found; an address inside a view
        // fails. The entry is erased under the lock and munmap runs after it is released.
        auto found = s_views.find(baseAddress);
        if (found == s_views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = found->second;
        s_views.erase(found);
    }
    ::munmap(const_cast<void*>(baseAddress), length);
    return TRUE;
}
