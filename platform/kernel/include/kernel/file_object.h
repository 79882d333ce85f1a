// An open file behind a HANDLE.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "kernel/handles.h"

namespace vorn::kernel {

// A host descriptor (or -1, none) closed when its last owner lets go, errno left as it was. The
// file object and every mapping made of it share one, so the file stays open (and its lock held)
// while a mapping lives, as Windows keeps a mapped file open after its handle is closed.
class HostDescriptor {
public:
    explicit HostDescriptor(int descriptor) : m_descriptor(descriptor) {}
    HostDescriptor(const HostDescriptor&) = delete;
    HostDescriptor& operator=(const HostDescriptor&) = delete;
    ~HostDescriptor();

    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

class FileObject : public KernelObject {
public:
    // knownSize: the file's size when the handle holds it exclusively (share mode 0), else -1.
    FileObject(int descriptor, std::string hostPath, bool writable, bool deleteOnClose,
               std::int64_t knownSize)
        : m_descriptor(std::make_shared<HostDescriptor>(descriptor)),
          m_hostPath(std::move(hostPath)), m_writable(writable), m_deleteOnClose(deleteOnClose),
          m_knownSize(knownSize) {}
    ~FileObject() override;

    int descriptor() const { return m_descriptor->get(); }
    const std::shared_ptr<const HostDescriptor>& shared_descriptor() const { return m_descriptor; }
    const std::string& host_path() const { return m_hostPath; }
    // Whether the handle was opened for writing (its access never changes).
    bool writable() const { return m_writable; }

    // The file pointer. SetFilePointer and ReadFile move it (ReadFile reads at it with
    // pread), so it is kept here rather than asked of the host on every call.
    std::int64_t position() const { return m_position.load(); }
    void set_position(std::int64_t position) { m_position.store(position); }

    // The file's size, or -1 when it must be asked of the host. A handle that holds its file
    // exclusively is the only one to change its size, so it keeps the size itself, and the
    // calls that change it (a mapping's growth, SetEndOfFile) set it here.
    std::int64_t known_size() const { return m_knownSize.load(); }
    void size_changed(std::int64_t size) {
        if (m_knownSize.load() >= 0) {
            m_knownSize.store(size);
        }
    }

private:
    std::shared_ptr<const HostDescriptor> m_descriptor;
    std::string m_hostPath;
    bool m_writable;
    bool m_deleteOnClose;
    std::atomic<std::int64_t> m_position{0};
    std::atomic<std::int64_t> m_knownSize;
};

} // namespace vorn::kernel
