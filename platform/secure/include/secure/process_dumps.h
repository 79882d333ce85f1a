// A process that holds secrets keeps its memory to itself: no core file, and not dumpable,
// so that no other process of the user can read it (ptrace, /proc/PID/mem).
#pragma once

namespace vorn::secure {

// The tests' seam: with VORN_TEST_SEAM=dumpable in the environment the process stays
// dumpable (and says so on standard error), so that a test can take a core with gdb and
// show that the secrets are not in it.
void refuse_process_dumps();

} // namespace vorn::secure
