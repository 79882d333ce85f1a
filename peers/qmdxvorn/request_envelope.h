// A request as a driver module takes it: the driver's control code, one whole request block
// in and room for the 4-byte reply out, each checked before anything is read or written.
// The driver module and the tests' own drivers take requests through this one place.
#pragma once

#include <cstdint>

#include "vorn/driver_requests.h"

namespace vorn::driver {

// The reply to one request.
using Answer = int32_t (*)(const vorn_request_block& block);

// vorn_driver_control's work around answer: *returned (when given) is 0 and the call
// fails for anything that is not a request; otherwise the reply is written and counted.
int take_request(uint32_t code, const void* in, uint32_t in_size, void* out, uint32_t out_size,
                 uint32_t* returned, Answer answer);

} // namespace vorn::driver
