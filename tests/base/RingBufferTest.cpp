/*
 * Checks a fixed-size queue in three ways: order is kept when blocks pass the end of the storage,
 * a full ring takes only what fits, and a writing and a reading thread hand over an unbroken
 * sequence.
 */
#include "base/RingBuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(RingBuffer, WrapsAroundAndKeepsOrder) {
    ov::RingBuffer<int> ring(8);
    std::vector<int> out(8);
    int next = 0;
    int expected = 0;
    // Blocks of 5 do not divide a size of 8, so the second one, items 5 to 9, already crosses the
    // end.
    for (int round = 0; round < 20; ++round) {
        std::vector<int> in{next, next + 1, next + 2, next + 3, next + 4};
        ASSERT_EQ(ring.write(in), 5u);
        next += 5;
        ASSERT_EQ(ring.read(std::span<int>(out).first(5)), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(out[i], expected++);
    }
}

TEST(RingBuffer, RefusesWhatDoesNotFit) {
    ov::RingBuffer<int> ring(4);
    std::vector<int> five{1, 2, 3, 4, 5};
    EXPECT_FALSE(ring.writeAll(five));
    EXPECT_EQ(ring.readable(), 0u);
    // Unlike writeAll, write takes the part that fits.
    EXPECT_EQ(ring.write(five), 4u);
    EXPECT_FALSE(ring.push(6));
    int value = 0;
    EXPECT_TRUE(ring.pop(value));
    EXPECT_EQ(value, 1);
}

TEST(RingBuffer, OneWriterOneReaderLoseNothing) {
    ov::RingBuffer<std::uint32_t> ring(64);
    constexpr std::uint32_t kCount = 200000;
    std::thread writer([&] {
        for (std::uint32_t i = 0; i < kCount;) {
            // i moves on only once push took it, so a full ring causes a retry, not a gap.
            if (ring.push(i)) ++i;
        }
    });
    std::uint32_t expected = 0;
    while (expected < kCount) {
        std::uint32_t v = 0;
        if (ring.pop(v)) {
            ASSERT_EQ(v, expected);
            ++expected;
        }
    }
    writer.join();
}

}  // namespace
