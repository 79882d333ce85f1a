// An open file behind a HANDLE.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "kernel/handles.h"

namespace vorn::kernel {

// A host descriptor closed when its last owner lets go. The file object and every mapping
// made of it share one, so the file stays open (and its lock held) while a mapping lives,
// as Windows keeps a mapped file open after its handle is closed.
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
    FileObject(int descriptor, std::string hostPath, bool writable, bool deleteOnClose)
        : m_descriptor(std::make_shared<HostDescriptor>(descriptor)),
          m_hostPath(std::move(hostPath)), m_writable(writable), m_deleteOnClose(deleteOnClose) {}
    ~FileObject() override;

    int descriptor() const { return m_descriptor->get(); }
    const std::shared_ptr<const HostDescriptor>& shared_descriptor() const { return m_descriptor; }
    const std::string& host_path() const { return m_hostPath; }
    // Whether the handle was opened for writing (its access never changes).
    bool writable() const { return m_writable; }

    // The file pointer. Only SetFilePointer moves it and only SetEndOfFile reads it, so it
    // is kept here rather than asked of the host on every call.
    std::int64_t position() const { return m_position.load(); }
    void set_position(std::int64_t position) { m_position.store(position); }

private:
    std::shared_ptr<const HostDescriptor> m_descriptor;
    std::string m_hostPath;
    bool m_writable;
    bool m_deleteOnClose;
    std::atomic<std::int64_t> m_position{0};
};

} // namespace vorn::kernel
