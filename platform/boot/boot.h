// The next start: the pending operations and the renames of WININIT.INI, carried out so
// that a start cut short at any point and run again loses nothing.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "kernel/pending.h"

namespace vorn::boot {

// One line per operation carried out or failed; in a dry run every line says what would
// happen instead ("would move A -> B", "would fail: ...").
class Report {
public:
    Report(std::FILE* out, bool dryRun) : m_out(out), m_dryRun(dryRun) {}
    bool dry_run() const { return m_dryRun; }
    // `did` in a start ("moved A -> B"), "would " `would` in a dry run ("move A -> B").
    void done(const std::string& did, const std::string& would);
    // "failed: " what ": " and the text of the error.
    void failed(const std::string& what, DWORD error);
    // "failed: " what, the reason already in it.
    void failed(const std::string& what);

private:
    void line(const std::string& text);
    std::FILE* m_out;
    bool m_dryRun;
};

// The renames that the [Rename] sections of a WININIT.INI text ask for, in line order,
// and the lines it cannot carry out, each as "line N of FILE: why: text".
struct WinInitRenames {
    std::vector<vorn::kernel::PendingOperation> operations;
    std::vector<std::string> problems;
};
WinInitRenames read_wininit(std::string_view text);

// Carries out everything scheduled for this start and prints what it did; the number of
// failures (0: all done). With a dry run nothing is changed.
int run_next_start(Report& report);

// For tests: called at every point where the start's progress has reached the disk (a
// record written, an operation carried out), so that a test can stop the start there.
void set_durable_point_hook(std::function<void()> hook);

} // namespace vorn::boot
