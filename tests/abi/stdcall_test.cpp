// The exports' calling convention as a 32-bit host meets it: each export, called through
// a pointer to a stdcall function, removes exactly its arguments from the stack (4 bytes
// each, the unread last one included), and the driver request block is six 32-bit words.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include <purgex32.h>
#include <qmdxsc32.h>
#include <vorn/driver_requests.h>

#include "loaded_library.h"
#include "scratch_root.h"

namespace {

#if defined(__i386__)

struct Call {
    int result;
    int removed; // bytes the callee took off the stack
};

// Pushes the words right to left onto a 16-byte aligned stack (as the i386 ABI wants at
// a call), calls the function and measures where the stack pointer is afterwards. The
// stack pointer is put back whatever the callee did, so a wrong count cannot crash here.
Call call_measured(const void* function, const std::uint32_t* words, int count) {
    int result;
    int moved;
    int pad = (16 - (4 * count) % 16) % 16;
    asm volatile("movl %%esp, %%esi\n\t"
                 "andl $-16, %%esp\n\t"
                 "subl %%edx, %%esp\n\t"
                 "movl %%esp, %%edi\n\t"
                 "1:\n\t"
                 "testl %%ecx, %%ecx\n\t"
                 "jz 2f\n\t"
                 "pushl -4(%%ebx,%%ecx,4)\n\t"
                 "decl %%ecx\n\t"
                 "jmp 1b\n\t"
                 "2:\n\t"
                 "call *%%eax\n\t"
                 "movl %%esp, %%ecx\n\t"
                 "subl %%edi, %%ecx\n\t"
                 "movl %%esi, %%esp\n\t"
                 : "=a"(result), "=c"(moved), "+d"(pad)
                 : "0"(function), "b"(words), "1"(count)
                 : "esi", "edi", "memory", "cc");
    // After the pushes the stack pointer stood 4 * count below its mark.
    return {result, moved + 4 * count};
}

using vorn::test::LoadedLibrary;

std::uint32_t word(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

class StdcallExports : public ::testing::Test {
protected:
    void SetUp() override {
        // No view: every dialog fails to open at once and the export returns.
        ::setenv("VORN_UI", "none", 1);
        ASSERT_EQ(::chdir(m_root.root().c_str()), 0);
    }
    vorn::test::ScratchRoot m_root;
};

TEST_F(StdcallExports, EachDialogExportRemovesExactlyItsArguments) {
    LoadedLibrary library(QMDXSC32_PATH);
    char first[128];
    char second[128];
    unsigned char nsid = 7;
    char attributes[] = "DESCRIPTION\0office\0";
    vorn_name_t name{};
    // Login32 with no view fails; GetKeyPath32 empties its path buffer and ends cancelled;
    // ShowKeyAttr32 gives 0 however its dialog ends. Right results show the arguments
    // arrived in their places.
    const struct {
        const char* name;
        std::uint32_t words[5];
        int count;
        int removed;
        int result;
    } cases[] = {
        {"Login32", {0x11111111}, 1, 4, -1},
        {"ChgPasswd32", {word(first), word(second), 0x22222222}, 3, 12, -1},
        {"GenLocalKey32", {word(first), word(second), 0x33333333}, 3, 12, -1},
        {"GetKeyPath32", {0, word(first), word(&nsid), word(second), 0x44444444}, 5, 20, 1},
        {"ShowKeyAttr32", {1, word(&name), word(attributes), 0x55555555}, 4, 16, 0},
    };
    for (const auto& entry : cases) {
        const void* function = library.entry<const void*>(entry.name);
        ASSERT_NE(function, nullptr) << entry.name;
        std::memset(first, 'x', sizeof first);
        const Call call = call_measured(function, entry.words, entry.count);
        EXPECT_EQ(call.removed, entry.removed) << entry.name;
        EXPECT_EQ(call.result, entry.result) << entry.name;
    }
    std::memset(first, 'x', sizeof first);
    const std::uint32_t keyPath[] = {0, word(first), word(&nsid), word(second), 0};
    call_measured(library.entry<const void*>("GetKeyPath32"), keyPath, 5);
    EXPECT_EQ(first[0], '\0') << "GetKeyPath32 empties the path buffer it was given";
}

TEST_F(StdcallExports, TheHeaderPointerTypesCallTheExports) {
    // What a host compiled against qmdxsc32.h does: the compiler pushes, the callee pops.
    LoadedLibrary library(QMDXSC32_PATH);
    auto login = library.entry<Login32Function>("Login32");
    auto keyPath = library.entry<GetKeyPath32Function>("GetKeyPath32");
    ASSERT_NE(login, nullptr);
    ASSERT_NE(keyPath, nullptr);
    char path[128] = "untouched";
    unsigned char nsid = 0;
    char description[64] = "";
    volatile std::uint32_t canary = 0xC0FFEE;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(login(0), -1);
        EXPECT_EQ(keyPath(1, path, &nsid, description, 0), 1);
    }
    EXPECT_EQ(path[0], '\0');
    EXPECT_EQ(canary, 0xC0FFEEu);
}

TEST_F(StdcallExports, EachUninstallEntryPointRemovesTwelveBytes) {
    LoadedLibrary library(PURGEX32_PATH);
    const std::uint32_t words[] = {0x01010101, 0x02020202, 0x03030303};
    for (const char* name : {"UninstInitialize", "UninstUnInitialize"}) {
        const void* function = library.entry<const void*>(name);
        ASSERT_NE(function, nullptr) << name;
        const Call call = call_measured(function, words, 3);
        EXPECT_EQ(call.removed, 12) << name;
        EXPECT_EQ(call.result, 0) << name;
    }
}

TEST(RequestBlock, IsSixThirtyTwoBitWords) {
    EXPECT_EQ(sizeof(vorn_request_block), 24u);
    EXPECT_EQ(offsetof(vorn_request_block, control_code), 0u);
    EXPECT_EQ(offsetof(vorn_request_block, request), 4u);
    EXPECT_EQ(offsetof(vorn_request_block, param1), 8u);
    EXPECT_EQ(offsetof(vorn_request_block, param2), 12u);
    EXPECT_EQ(offsetof(vorn_request_block, param3), 16u);
    EXPECT_EQ(offsetof(vorn_request_block, param4), 20u);
}

#else

TEST(StdcallExports, OnlyOnThirtyTwoBitX86) {
    GTEST_SKIP() << "the stdcall convention exists only on 32-bit x86; tools/test-m32.sh runs "
                    "these checks in a -m32 build";
}

#endif

} // namespace
