// Memory for secrets: locked, left out of core files, zeroed when handed out and wiped when
// taken back; where the system refuses to lock, still undumped, and said so once.
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "mapping_flags.h"
#include "secure/locked_memory.h"

namespace vorn::secure {
namespace {

using test::mapping_flags;

// AddressSanitizer answers mlock itself and locks nothing, so only the plain and 32-bit
// suites can see the pages locked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLocksPages = false;
#else
constexpr bool kLocksPages = true;
#endif

constexpr std::size_t kSizes[] = {0, 1, 15, 16, 17, 100, 2048, 2049, 5000, 200000};

TEST(LockedMemory, EverySizeIsZeroedLockedAndLeftOutOfCores) {
    for (const std::size_t size : kSizes) {
        auto* data = static_cast<unsigned char*>(locked_allocate(size));
        ASSERT_NE(data, nullptr) << size;
        const std::size_t usable = size == 0 ? 1 : size;
        for (std::size_t i = 0; i < usable; ++i) {
            ASSERT_EQ(data[i], 0) << "byte " << i << " of " << size;
        }
        std::memset(data, 'x', usable);
        const auto flags = mapping_flags(data);
        EXPECT_TRUE(flags.count("dd")) << size;
        if (kLocksPages && locked_memory_state().locked) {
            EXPECT_TRUE(flags.count("lo")) << size;
        }
        locked_free(data, size);
    }
    if (!locked_memory_state().locked) {
        GTEST_SKIP() << "this process may not lock memory (RLIMIT_MEMLOCK), so only the "
                        "exclusion from core files was checked";
    }
}

TEST(LockedMemory, ABlockComesBackWipedAndBlocksDoNotOverlap) {
    for (const std::size_t size : {8, 40, 1000, 2048}) {
        auto* first = static_cast<char*>(locked_allocate(size));
        auto* second = static_cast<char*>(locked_allocate(size));
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(second + size <= first || first + size <= second) << size;
        std::memset(first, 'S', size);
        std::memset(second, 'T', size);
        locked_free(first, size);
        // The block just freed is the next one handed out: nothing of the secret is left.
        auto* again = static_cast<char*>(locked_allocate(size));
        ASSERT_EQ(again, first) << size;
        EXPECT_EQ(std::string(again, size), std::string(size, '\0')) << size;
        EXPECT_EQ(std::string(second, size), std::string(size, 'T')) << size;
        locked_free(again, size);
        locked_free(second, size);
    }
}

// Rounds of blocks of several sizes filled with the mark; false when one lost its mark.
bool churn(char mark) {
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::pair<char*, std::size_t>> blocks;
        for (std::size_t size = 16; size <= 1024; size *= 4) {
            auto* block = static_cast<char*>(locked_allocate(size));
            std::memset(block, mark, size);
            blocks.emplace_back(block, size);
        }
        bool kept = true;
        for (const auto& [block, size] : blocks) {
            kept = kept && std::string(block, size) == std::string(size, mark);
            locked_free(block, size);
        }
        if (!kept) {
            return false;
        }
    }
    return true;
}

TEST(LockedMemory, ThreadsSharingThePoolKeepTheirOwnBlocks) {
    bool ok[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&ok, i] { ok[i] = churn(static_cast<char>('a' + i)); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const bool each : ok) {
        EXPECT_TRUE(each);
    }
}

// In a child, so that the refusal (remembered for the process) touches no other test.
TEST(LockedMemory, RefusedLocksStillKeepSecretsOutOfCoresAndAreReportedOnce) {
    char path[] = "/tmp/vorn-locked-XXXXXX";
    const int log = ::mkstemp(path);
    ASSERT_GE(log, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(log, STDERR_FILENO);
        refuse_memory_locks(true);
        bool undumped = true;
        bool unlocked = true;
        for (const std::size_t size : {5000, 6000, 100}) {
            void* data = locked_allocate(size);
            const auto flags = mapping_flags(data);
            undumped = undumped && data && flags.count("dd");
            unlocked = unlocked && (size < 4096 || !flags.count("lo"));
            locked_free(data, size);
        }
        ::_exit(undumped && unlocked && !locked_memory_state().locked ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string said(4096, '\0');
    said.resize(static_cast<std::size_t>(::pread(log, said.data(), said.size(), 0)));
    ::close(log);
    ::unlink(path);
    const std::string line = "memory for passwords cannot be locked";
    const auto first = said.find(line);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
}

} // namespace
} // namespace vorn::secure
