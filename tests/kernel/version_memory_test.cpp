// The platform family and the local heap.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <windows.h>

#include "kernel/memory.h"

#include "scratch_root.h"

namespace {

// Checks that GetVersionExA reports the platform family from VORN_PLATFORM, read at each call, and
// that it refuses a record whose size field is unset. It also checks that LocalAlloc zeroes LPTR
// blocks, fails with ERROR_NOT_ENOUGH_MEMORY under an injected allocator, and refuses
// LMEM_MOVEABLE. platform_id zeroes a record, sets its size and returns the family, so the tests
// can call it between environment changes.
DWORD platform_id() {
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    EXPECT_TRUE(GetVersionExA(&info));
    return info.dwPlatformId;
}

TEST(Version, FamilyFromEnvironment) {
    vorn::test::ScratchRoot root;
    ::unsetenv("VORN_PLATFORM");
    // Unset means NT. "windows" selects the other family, and "nt" brings NT back.
    EXPECT_EQ(platform_id(), VER_PLATFORM_WIN32_NT);
    ::setenv("VORN_PLATFORM", "windows", 1);
    EXPECT_EQ(platform_id(), VER_PLATFORM_WIN32_WINDOWS);
    ::setenv("VORN_PLATFORM", "nt", 1);
    EXPECT_EQ(platform_id(), VER_PLATFORM_WIN32_NT);
}

TEST(Version, RecordWithoutItsSizeIsRefused) {
    vorn::test::ScratchRoot root;
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    // The memset leaves dwOSVersionInfoSize at 0, which is refused with ERROR_INSUFFICIENT_BUFFER.
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(LocalHeap, ZeroedBlocksAndInjectedFailure) {
    vorn::test::ScratchRoot root;
    auto* block = static_cast<unsigned char*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(block[i], 0);
    }
    // LocalFree returns null when it frees the block.
    EXPECT_EQ(LocalFree(block), nullptr);
    // An allocator that returns null for every size makes the next LocalAlloc fail.
    vorn::kernel::set_allocator([](std::size_t) -> void* { return nullptr; });
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, 16), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // Passing nullptr restores normal allocation. Later allocations in this process depend on
    // that.
    vorn::kernel::set_allocator(nullptr);
    void* next = LocalAlloc(LMEM_FIXED, 16);
    EXPECT_NE(next, nullptr);
    LocalFree(next);
    // A moveable block is refused even though memory is available.
    EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, 16), nullptr);
}

} // namespace
