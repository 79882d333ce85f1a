// The key manager's wire decoder: whatever a client sends, the frame reader and the
// request decoder stay within the bytes they were given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "keymgr_wire.h"

using namespace vorn::keymgr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The body alone, as the service decodes it.
    Request request;
    if (decode_request(data, size, request)) {
        NameRecord record;
        (void)decode_name_record(encode_name_record(request.record), record);
    }
    // The same bytes as a whole frame arriving on a socket.
    int pair[2];
    if (size <= kMaxBody + 8 && socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
        if (write_all(pair[0], data, size, deadline_in(1))) {
            shutdown(pair[0], SHUT_WR);
            Frame body;
            if (receive_frame(pair[1], body, deadline_in(1)) == Received::frame) {
                (void)decode_request(body.data(), body.size(), request);
            }
        }
        close(pair[0]);
        close(pair[1]);
    }
    return 0;
}
