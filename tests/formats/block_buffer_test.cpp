/*
 * Checks that a default-built buffer has its expected byte count and starts zeroed even after an
 * earlier one was filled with 0xFF, and that an unobtainable size raises run-time error 7.
 */
#include "formats/block_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tests/formats/format_fixtures.h"

namespace icondeck {
namespace {

template <typename Buffer>
bool FreshBufferIsZero(std::size_t expected_bytes) {
    {
        // Dirty a buffer first, so that a fresh one in the same place shows.
        Buffer used;
        std::fill(used.Bytes().begin(), used.Bytes().end(), 0xFF);
    }
    Buffer fresh;
    return fresh.SizeBytes() == expected_bytes &&
           std::all_of(fresh.Bytes().begin(), fresh.Bytes().end(),
                       [](std::uint8_t b) { return b == 0; });
}

TEST(BlockBuffer, BuffersAreFreshAndZeroInEveryByte) {
    EXPECT_TRUE(FreshBufferIsZero<CaptureBuffer>(645 * 2));
    EXPECT_TRUE(FreshBufferIsZero<LoadBuffer>(333 * 2));
}

TEST(BlockBuffer, SizeThatCannotBeHadIsError7) {
    // The argument is the top bit of size_t alone, so doubling it would wrap to 0.
    EXPECT_EQ(format_test::ErrorOf(
                  [] { BlockBuffer buffer(std::numeric_limits<std::size_t>::max() / 2 + 1); }),
              7);
}

}  // namespace
}  // namespace icondeck
