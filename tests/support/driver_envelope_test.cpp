// Every driver module the system or its tests load takes a request the same way: a call
// that is not a whole request (another control code, no block or a short one, no room for
// the reply) fails without reading or writing, whatever the module.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "kernel/driver_module.h"
#include "loaded_library.h"
#include "vorn/driver_requests.h"

namespace {

using vorn::test::LoadedLibrary;

class DriverEnvelope : public ::testing::TestWithParam<const char*> {};

TEST_P(DriverEnvelope, ACallThatIsNotAWholeRequestFailsAndWritesNothing) {
    const LoadedLibrary module(GetParam());
    ASSERT_TRUE(module.loaded()) << GetParam();
    auto* control = module.entry<vorn_driver_control_t*>("vorn_driver_control");
    ASSERT_NE(control, nullptr);

    const vorn_request_block request{VORN_CONTROL_CODE, 0, 0, 0, 0, 0};
    const struct {
        const char* what;
        uint32_t code;
        const void* in;
        uint32_t inSize;
        bool out;
        uint32_t outSize;
    } refused[] = {
        {"another control code", 21, &request, sizeof request, true, 4},
        {"no request block", VORN_CONTROL_CODE, nullptr, sizeof request, true, 4},
        {"a short request block", VORN_CONTROL_CODE, &request, sizeof request - 1, true, 4},
        {"no reply buffer", VORN_CONTROL_CODE, &request, sizeof request, false, 4},
        {"a reply buffer too small", VORN_CONTROL_CODE, &request, sizeof request, true, 3},
    };
    for (const auto& call : refused) {
        SCOPED_TRACE(call.what);
        int32_t reply = 0x5A5A5A5A;
        uint32_t returned = 99;
        EXPECT_EQ(control(call.code, call.in, call.inSize, call.out ? &reply : nullptr,
                          call.outSize, &returned),
                  0);
        EXPECT_EQ(returned, 0U);
        EXPECT_EQ(reply, 0x5A5A5A5A);
    }

    // A whole request is answered (whatever the module's reply), with or without a count
    // of the bytes returned.
    int32_t reply = 0x5A5A5A5A;
    uint32_t returned = 0;
    EXPECT_EQ(control(VORN_CONTROL_CODE, &request, sizeof request, &reply, 4, &returned), 1);
    EXPECT_EQ(returned, 4U);
    EXPECT_NE(reply, 0x5A5A5A5A);
    const int32_t first = reply;
    reply = 0x5A5A5A5A;
    EXPECT_EQ(control(VORN_CONTROL_CODE, &request, sizeof request, &reply, 4, nullptr), 1);
    EXPECT_EQ(reply, first);
}

INSTANTIATE_TEST_SUITE_P(Modules, DriverEnvelope,
                         ::testing::Values(VORN_TEST_DRIVER_DIR "/qmdxvorn.so",
                                           VORN_TEST_RECORDING_DIR "/qmdxvorn.so"),
                         [](const auto& module) {
                             return std::string(module.index == 0 ? "System" : "RequestLog");
                         });

} // namespace
