/*
 * Turns a dialog's Windows path into a host path and reads that file, within bounds, into secret
 * memory.
 */
#include "key_file.h"

#include "bounded_file.h"
#include "kernel/paths.h"

namespace vornconfig {

std::string KeyFile::read(const std::string& windowsPath) {
    const std::optional<std::string> hostPath = vorn::kernel::host_path(windowsPath);
    if (!hostPath) {
        return "no drive holds this file";
    }
    return read_bounded(*hostPath, m_bytes);
}

} // namespace vornconfig
