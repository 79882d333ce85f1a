// What the next start did, one line per operation.
#include "boot.h"
#include "kernel/host_errors.h"

namespace vorn::boot {

void Report::line(const std::string& text) {
    std::fprintf(m_out, "%s\n", text.c_str());
    // A start may be stopped at any moment: every line it printed is out.
    std::fflush(m_out);
}

void Report::done(const std::string& did, const std::string& would) {
    line(m_dryRun ? "would " + would : did);
}

void Report::failed(const std::string& what, DWORD error) {
    failed(what + ": " + vorn::kernel::error_text(error));
}

void Report::failed(const std::string& what) {
    line((m_dryRun ? "would fail: " : "failed: ") + what);
}

} // namespace vorn::boot
