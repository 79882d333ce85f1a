// vornboot's WININIT.INI reader over any bytes: every rename it takes can be stored as an
// operation, holds no line end, and no line gives more than one rename or problem.
#include <string_view>

#include "../platform/boot/boot.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    vorn::boot::WinInitRenames renames = vorn::boot::read_wininit(text);
    std::size_t lineEnds = 0;
    for (char c : text.substr(0, text.find('\0'))) {
        lineEnds += c == '\r' || c == '\n' ? 1 : 0;
    }
    FUZZ_CHECK(renames.operations.size() + renames.problems.size() <= lineEnds + 2);
    for (const auto& operation : renames.operations) {
        FUZZ_CHECK(vorn::kernel::format_operation(operation));
        FUZZ_CHECK(operation.source.find_first_of("\r\n") == std::string::npos);
        FUZZ_CHECK(!operation.source.empty());
    }
    return 0;
}
