#include "formats/ico_cell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formats/block_image.h"
#include "formats/ico_file.h"
#include "gfx/planar_screen.h"
#include "tests/formats/format_fixtures.h"
#include "tests/gfx/gfx_test_support.h"

namespace icondeck {
namespace {

using format_test::Bytes;
using gfx_test::PixelSet;

// Icon palette: bit 0 red, bit 2 blue; display palette the other way round.
int SwapRedAndBlue(int index) {
    // Bits 1 and 3 stay, bits 0 and 2 trade places: 12 (1100) becomes 9 (1001).
    return (index & 0b1010) | (index & 1) << 2 | (index >> 2 & 1);
}

class IcoCellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Screen().Reset();
        gfx_test::FillPattern(3);
    }

    // The file's 512 bitmap bytes from offset 126, straight from memory.
    static void Paint(const Bytes& file, int x, int y) {
        // A failed ASSERT returns from Paint only, so the calling test carries on with nothing
        // painted.
        ASSERT_GE(file.size(), 126u + 512u);
        PaintIcoBitmap(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                       IcoBitmap(file.data() + 126, 512));
    }

    // Pixels changed outside the square at (x, y).
    static PixelSet ChangedOutside(const std::vector<std::uint8_t>& before, int x, int y) {
        PixelSet outside;
        for (const auto& [px, py] : gfx_test::Changed(before, gfx_test::Picture())) {
            if (px < x || px > x + 31 || py < y || py > y + 31) outside.insert({px, py});
        }
        return outside;
    }
};

TEST(IcoColourRemap, ExchangesBitsZeroAndTwo) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(IcoColourRemap[i], SwapRedAndBlue(i)) << i;
    EXPECT_EQ(IcoColourRemap[1], 4);
    EXPECT_EQ(IcoColourRemap[12], 9);
}

TEST_F(IcoCellTest, FixtureIconShowsItsPixelsInDisplayColoursAndNothingElse) {
    // Keys are column and row from the top left, values are display colours. Pixels not listed
    // must be 0, so the painting covers the pattern with black too.
    const std::map<std::pair<int, int>, int> lit = {{{0, 0}, 4},    {{31, 0}, 9},  {{9, 5}, 11},
                                                    {{16, 20}, 12}, {{17, 20}, 3}, {{0, 31}, 2},
                                                    {{31, 31}, 15}};
    const auto before = gfx_test::Picture();
    Paint(format_test::HexFixture("asymmetric.ico.hex"), 203, 77);
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
            const auto found = lit.find({c, r});
            EXPECT_EQ(Screen().PixelColour(203 + c, 77 + r), found == lit.end() ? 0 : found->second)
                << c << "," << r;
        }
    }
    EXPECT_EQ(ChangedOutside(before, 203, 77), PixelSet{});
    EXPECT_TRUE(Screen().IsAtRest());
}

TEST_F(IcoCellTest, FirstBitmapByteIsTheBottomLeftPair) {
    Bytes file(766, 0);
    // The high half is the left pixel: 1 maps to 4 and 12 maps to 9. Rows are stored bottom up, so
    // the byte lands on row 40 + 31 = 71.
    file[126] = 0x1C;
    Paint(file, 96, 40);
    EXPECT_EQ(Screen().PixelColour(96, 71), 4);
    EXPECT_EQ(Screen().PixelColour(97, 71), 9);
    EXPECT_EQ(Screen().PixelColour(98, 71), 0);
    EXPECT_EQ(Screen().PixelColour(96, 40), 0);
}

// Whatever an admitted file holds at the bitmap's place is painted, header
// and all.
TEST_F(IcoCellTest, AnyFileIsPaintedFromItsBytesAtTheBitmapsPlace) {
    // The bitmap ends at 126 + 512 = 638, so both lengths contain it whole.
    const struct {
        std::size_t length;
        int x, y;
    } cases[] = {{766, 8, 40}, {671, 205, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " bytes");
        Bytes file(c.length);
        for (std::size_t o = 0; o < file.size(); ++o) {
            // The odd factor makes neighbouring bytes differ, so a shifted read shows.
            file[o] = static_cast<std::uint8_t>(o * 37 + 11);
        }
        file[0] = 0xFD;  // a .BAX file named .ICO is no different
        const auto before = gfx_test::Picture();
        Paint(file, c.x, c.y);
        int mismatches = 0;
        for (int r = 0; r < 32; ++r) {
            for (int col = 0; col < 32; ++col) {
                // The top row is stored last: r = 0 starts at 126 + 496 = 622 and r = 31 at 126.
                // Two columns share a byte.
                const std::size_t offset = 126 + 16 * (31 - r) + col / 2;
                const int byte = file[offset];
                const int index = col % 2 == 0 ? byte >> 4 : byte & 15;
                if (Screen().PixelColour(c.x + col, c.y + r) != SwapRedAndBlue(index)) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(ChangedOutside(before, c.x, c.y), PixelSet{});
        EXPECT_TRUE(Screen().IsAtRest());
    }
}

// The block made straight from the bitmap is the one a capture of the
// painted square gives, at a byte-aligned cell and at one that is not.
TEST_F(IcoCellTest, BlockFromTheBitmapIsTheCaptureOfThePaintedSquare) {
    const struct {
        int seed;
        int x, y;
    } cases[] = {{1, 16, 33}, {7, 205, 120}, {91, 600, 440}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        Bytes file(766);
        std::uint32_t noise = static_cast<std::uint32_t>(c.seed);
        for (auto& byte : file) {
            noise = noise * 1664525u + 1013904223u;
            byte = static_cast<std::uint8_t>(noise >> 24);
        }
        Paint(file, c.x, c.y);
        std::vector<std::uint8_t> captured(kIcoBlockBytes + 8, 0xEE);
        CaptureBlock(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y),
                     static_cast<std::int16_t>(c.x + 31), static_cast<std::int16_t>(c.y + 31),
                     captured);
        std::vector<std::uint8_t> made(kIcoBlockBytes + 8, 0xEE);
        IcoBitmapBlock(IcoBitmap(file.data() + 126, 512), made);
        EXPECT_EQ(made, captured);
    }
}

// The icon writer and the cell painter agree on the layout: an icon written
// from an image of distinct indices shows that image, top row at the top.
TEST_F(IcoCellTest, WrittenIconShowsItsImage) {
    IconImage image;
    for (int p = 0; p < 32 * 32; ++p) {
        // Adding the row number matters: 32 * 7 is a multiple of 16, so without it each row would
        // be the same.
        image.indices[static_cast<std::size_t>(p)] =
            static_cast<std::uint8_t>((p * 7 + p / 32) % 16);
    }
    const auto file = IcoFileBytes(image);
    Paint(Bytes(file.begin(), file.end()), 333, 201);
    int mismatches = 0;
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c) {
            const int index = image.indices[static_cast<std::size_t>(r * 32 + c)];
            if (Screen().PixelColour(333 + c, 201 + r) != SwapRedAndBlue(index)) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace icondeck
