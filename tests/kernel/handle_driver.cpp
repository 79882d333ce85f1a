// A driver module that works on its caller's handles: its request is a file handle of the
// caller's, which it reads into its reply; it then leaves ERROR_INSUFFICIENT_BUFFER as the
// thread's last error. Both reach the caller only when the module and the caller run on
// one platform.
#include <cstdint>
#include <cstring>

#include <windows.h>

#include "kernel/driver_module.h"

#define DRIVER_EXPORT extern "C" __attribute__((visibility("default")))

DRIVER_EXPORT int vorn_driver_open(void) {
    return 1;
}

DRIVER_EXPORT void vorn_driver_close(void) {}

DRIVER_EXPORT int vorn_driver_control(uint32_t code, const void* in, uint32_t in_size, void* out,
                                      uint32_t out_size, uint32_t* returned) {
    HANDLE file = nullptr;
    if (in == nullptr || in_size != sizeof file) {
        return 0;
    }
    std::memcpy(&file, in, sizeof file);
    DWORD read = 0;
    BOOL done = ReadFile(file, out, out_size, &read, nullptr);
    *returned = read;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return done ? 1 : 0;
}
