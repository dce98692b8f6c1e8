#include "sys/chunked_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace icondeck {
namespace {

TEST(ChunkedVector, ItemsKeepTheirValuesAndPlacesAcrossChunks) {
    // Chunks of 8 items: 100 items fill twelve and start a thirteenth.
    ChunkedVector<std::uint32_t, 3> items;
    EXPECT_TRUE(items.empty());
    items.push_back(7);
    const std::uint32_t* first = &items[0];
    for (std::uint32_t i = 1; i < 100; ++i) items.push_back(7 + 3 * i);
    ASSERT_EQ(items.size(), 100u);
    EXPECT_EQ(first, &items[0]);  // never moved by the growth after it
    for (std::uint32_t i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i], 7 + 3 * i);
    }
    items[63] = 1;  // the last of a chunk
    items[64] = 2;  // the first of the next
    EXPECT_EQ(items[62], 7u + 3 * 62);
    EXPECT_EQ(items[63], 1u);
    EXPECT_EQ(items[64], 2u);
    EXPECT_EQ(items[65], 7u + 3 * 65);

    items.clear();
    EXPECT_TRUE(items.empty());
    items.push_back(5);
    EXPECT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], 5u);
}

TEST(ChunkedText, EachTextIsWholeAndEndedWhereverTheChunksEnd) {
    ChunkedText text;
    std::vector<std::string> written;
    std::vector<std::uint32_t> positions;
    // Texts of 1 to 251 bytes, many times the size of a chunk in all, so
    // that many end near a chunk's end and pass to the next.
    for (std::size_t i = 0; written.size() < 3000; ++i) {
        written.push_back(std::string(1 + i * 37 % 251, static_cast<char>('a' + i % 26)));
        positions.push_back(text.Append(written.back()));
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string_view(text.At(positions[i])), written[i]);
        // One run of bytes: the text and its zero byte lie in one chunk.
        EXPECT_LE(positions[i] % ChunkedText::kChunkBytes + written[i].size() + 1,
                  ChunkedText::kChunkBytes);
    }
    EXPECT_GT(positions.back(), 2 * ChunkedText::kChunkBytes);
}

TEST(ChunkedText, AHeadGoesBeforeItsTextAndATextLongerThanAChunkIsRefused) {
    ChunkedText text;
    const std::uint32_t plain = text.Append("wiz");
    const std::uint32_t headed = text.Append(std::string_view("\x01\x00\x00\x02", 4), "DUCK.ICO");
    const std::uint32_t empty = text.Append("");
    EXPECT_EQ(std::string_view(text.At(plain)), "wiz");
    EXPECT_EQ(std::string_view(text.At(headed), 4), std::string_view("\x01\x00\x00\x02", 4));
    EXPECT_EQ(std::string_view(text.At(headed) + 4), "DUCK.ICO");
    EXPECT_EQ(std::string_view(text.At(empty)), "");

    EXPECT_THROW(text.Append(std::string(ChunkedText::kChunkBytes, 'x')), std::length_error);
    // The text that just fits, with its zero byte, takes a chunk of its own.
    const std::string whole(ChunkedText::kChunkBytes - 1, 'y');
    const std::uint32_t at = text.Append(whole);
    EXPECT_EQ(at % ChunkedText::kChunkBytes, 0u);
    EXPECT_EQ(std::string_view(text.At(at)), whole);
    EXPECT_EQ(std::string_view(text.At(plain)), "wiz");
}

}  // namespace
}  // namespace icondeck
