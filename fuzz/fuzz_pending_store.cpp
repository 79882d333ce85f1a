// The pending-operations store's reader over any bytes: it accounts for every byte, never
// takes a last line without its line end for anything, and every operation it reads is
// written back as a line that reads the same.
#include <string_view>

#include "fuzz_check.h"
#include "kernel/pending.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vorn::kernel;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    StoreContents store = parse_pending_store(text);
    FUZZ_CHECK(store.completeLength <= size);
    bool endsWithLine = size == 0 || text.back() == '\n';
    FUZZ_CHECK(store.tornTail.has_value() == !endsWithLine);
    FUZZ_CHECK(store.completeLength + (store.tornTail ? store.tornTail->size() : 0) == size);
    std::size_t number = 0;
    for (const StoreLine& line : store.lines) {
        FUZZ_CHECK(line.number == ++number);
        if (line.kind == StoreLine::Kind::Operation) {
            auto written = format_operation(line.operation);
            FUZZ_CHECK(written);
            StoreContents again = parse_pending_store(*written);
            FUZZ_CHECK(again.lines.size() == 1 && !again.tornTail);
            const StoreLine& read = again.lines[0];
            FUZZ_CHECK(read.kind == StoreLine::Kind::Operation);
            FUZZ_CHECK(read.operation.flags == line.operation.flags);
            FUZZ_CHECK(read.operation.source == line.operation.source);
            FUZZ_CHECK(read.operation.destination == line.operation.destination);
        } else if (line.kind != StoreLine::Kind::Unreadable &&
                   line.kind != StoreLine::Kind::Imported) {
            FUZZ_CHECK(line.target >= 1 && line.target < line.number);
        }
    }
    return 0;
}
