// The bytes of a secret: in memory for secrets (locked where the system allows, never
// dumped), zero where nothing was written, kept whole as they grow and shrink, handed over
// by a move and copied only when asked; what is given back is wiped.
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "mapping_flags.h"
#include "secure/locked_memory.h"
#include "secure/secret_bytes.h"

namespace vorn::secure {
namespace {

static_assert(!std::is_copy_constructible_v<SecretBytes> && !std::is_copy_assignable_v<SecretBytes>,
              "a secret is never copied by accident");
static_assert(std::is_nothrow_move_constructible_v<SecretBytes>);

bool all_zero(const unsigned char* data, std::size_t size) {
    for (std::size_t at = 0; at < size; ++at) {
        if (data[at] != 0) {
            return false;
        }
    }
    return true;
}

TEST(SecretBytes, LiveInMemoryLeftOutOfCoreFiles) {
    for (const std::size_t size : {1, 32, 2048, 5000, 70000}) {
        SecretBytes bytes(size);
        ASSERT_TRUE(bytes.ok()) << size;
        EXPECT_EQ(bytes.size(), size);
        EXPECT_TRUE(all_zero(bytes.data(), size)) << size;
        EXPECT_TRUE(test::mapping_flags(bytes.data()).count("dd")) << size << ": dumpable memory";
    }
}

TEST(SecretBytes, GrowAndShrinkKeepingWhatFits) {
    SecretBytes bytes;
    EXPECT_TRUE(bytes.ok());
    EXPECT_TRUE(bytes.empty());
    std::string expected;
    for (int round = 0; round < 200; ++round) {
        const std::string piece = "key material " + std::to_string(round) + "\n";
        ASSERT_TRUE(bytes.append(piece.data(), piece.size()));
        expected += piece;
    }
    EXPECT_EQ(bytes.view(), expected);
    EXPECT_TRUE(test::mapping_flags(bytes.data()).count("dd"));
    ASSERT_TRUE(bytes.resize(10));
    EXPECT_EQ(bytes.view(), expected.substr(0, 10));
    // What was cut is wiped: growing again shows zeros, not the old bytes.
    ASSERT_TRUE(bytes.resize(20));
    EXPECT_EQ(bytes.view().substr(0, 10), expected.substr(0, 10));
    EXPECT_TRUE(all_zero(bytes.data() + 10, 10));
    bytes.clear();
    EXPECT_TRUE(bytes.empty());
    EXPECT_GE(bytes.capacity(), expected.size());
    EXPECT_TRUE(all_zero(bytes.data(), bytes.capacity()));
}

TEST(SecretBytes, MoveHandsOverAndCopyIsAskedFor) {
    SecretBytes first(4);
    std::memcpy(first.data(), "abcd", 4);
    const unsigned char* block = first.data();
    SecretBytes second(std::move(first));
    EXPECT_EQ(second.data(), block);
    EXPECT_EQ(second.view(), "abcd");
    EXPECT_EQ(first.size(), 0u); // NOLINT(bugprone-use-after-move): the moved-from state
    SecretBytes third = second.copy();
    ASSERT_TRUE(third.ok());
    EXPECT_NE(third.data(), second.data());
    EXPECT_EQ(third.view(), "abcd");
    third = std::move(second);
    EXPECT_EQ(third.data(), block);
}

// A small block given back is wiped at once (the pool's memory stays mapped, so the test can
// look at it); only the pool's link to the next free block is written there.
TEST(SecretBytes, WhatIsGivenBackIsWiped) {
    const unsigned char* block = nullptr;
    {
        SecretBytes bytes(48);
        std::memset(bytes.data(), 'k', bytes.size());
        block = bytes.data();
    }
    EXPECT_TRUE(all_zero(block + sizeof(void*), 48 - sizeof(void*)));
}

} // namespace
} // namespace vorn::secure
