/*
 * Checks a driver control call before answering it: a wrong code, a null buffer, an input that is
 * not exactly one request block, or an output under 4 bytes returns 0 with *returned left at 0.
 */
#include "request_envelope.h"

#include <cstring>

namespace vorn::driver {

int take_request(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
                 uint32_t* returned, Answer answer) {
    if (returned != nullptr) {
        *returned = 0;
    }
    if (code != VORN_CONTROL_CODE || in == nullptr || in_size != sizeof(vorn_request_block) ||
        out == nullptr || out_size < sizeof(int32_t)) {
        return 0;
    }
    vorn_request_block block;
    // Copying into a local gives answer an aligned block whatever the alignment of in.
    std::memcpy(&block, in, sizeof block);
    const int32_t reply = answer(block);
    std::memcpy(out, &reply, sizeof reply);
    if (returned != nullptr) {
        *returned = sizeof reply;
    }
    return 1;
}

} // namespace vorn::driver
