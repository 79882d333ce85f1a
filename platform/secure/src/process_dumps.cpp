/*
 * Sets the core size limit to zero before looking at the test seam, so even a process kept
 * dumpable by the seam writes no core file.
 */
#include "secure/process_dumps.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace vorn::secure {

void refuse_process_dumps() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    const char* seam = std::getenv("VORN_TEST_SEAM");
    if (seam && std::strcmp(seam, "dumpable") == 0) {
        std::fputs("vorn: test seam: this process stays dumpable\n", stderr);
        return;
    }
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace vorn::secure
