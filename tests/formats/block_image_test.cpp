/*
 * Checks the three operations on block images: capturing a screen rectangle, putting a block back,
 * and reading a block's colours without painting it. A block is a width word and a height word,
 * then for each pixel row four plane rows of whole bytes. Captures are compared with blocks built
 * pixel by pixel, puts with the source pixels and the surroundings noted beforehand, and colours
 * with what a put paints. The tests share one global screen, which the fixture refills with a
 * pattern. Refused calls must give error 5 and leave the screen or the buffer as it was.
 */
#include "formats/block_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "gfx/planar_screen.h"
#include "tests/formats/format_fixtures.h"
#include "tests/gfx/gfx_test_support.h"

namespace icondeck {
namespace {

using format_test::Bytes;
using format_test::ErrorOf;

// The block layout worked out from the pixels alone, without the registers.
Bytes BlockFromPixels(int left, int top, int width, int height) {
    // Plane rows are rounded up to whole bytes: width 8 takes one, width 9 takes two.
    const int n = (width + 7) / 8;
    Bytes block = {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                   static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
    for (int r = 0; r < height; ++r) {
        for (int p = 0; p < 4; ++p) {
            for (int k = 0; k < n; ++k) {
                unsigned byte = 0;
                // The second condition stops at the width, so padding bits stay 0. For width 9 the
                // second byte can hold only 0x80.
                for (int i = 0; i < 8 && 8 * k + i < width; ++i) {
                    const int colour = Screen().PixelColour(left + 8 * k + i, top + r);
                    // The leftmost pixel of a byte is its top bit, and plane p carries bit p of
                    // the colour.
                    if (colour & (1 << p)) byte |= 0x80u >> i;
                }
                block.push_back(static_cast<std::uint8_t>(byte));
            }
        }
    }
    return block;
}

struct Size {
    int width;
    int height;
};
// Single bytes, exact bytes, spans across a boundary, a whole cell, a whole row.
constexpr Size kSizes[] = {{1, 1}, {7, 3}, {8, 2}, {9, 4}, {17, 5}, {32, 32}, {640, 1}};

class BlockImageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Screen().Reset();
        gfx_test::FillPattern(7);
        // Resetting and filling the screen count as changes too; taking them here leaves
        // HasChanges to report only what the test itself does.
        Screen().TakeChanged();
    }
};

TEST_F(BlockImageTest, SizeIsHeaderPlusFourPlaneRowsPerPixelRow) {
    // 32 pixels are 4 bytes per plane row, so 4 + 32 * 4 * 4 = 516. In the last case 9 pixels need
    // 2 bytes, giving 20.
    EXPECT_EQ(BlockImageSize(32, 32), 516u);
    EXPECT_EQ(BlockImageSize(1, 1), 8u);
    EXPECT_EQ(BlockImageSize(9, 2), 4u + 2 * 4 * 2);
}

TEST_F(BlockImageTest, CaptureStoresThePixelsAtEveryAlignmentAndChangesNothing) {
    for (const Size size : kSizes) {
        for (int shift = 0; shift < 8; ++shift) {
            // 96 is a multiple of 8, so shift is the pixel's place within its screen byte. A
            // 640-pixel row fits only at column 0, so its eight rounds are the same.
            const int left = size.width == 640 ? 0 : 96 + shift;
            SCOPED_TRACE(::testing::Message()
                         << size.width << "x" << size.height << " at " << left);
            const Bytes expected = BlockFromPixels(left, 40, size.width, size.height);
            // Bytes past the block must stay as they were.
            Bytes buffer(expected.size() + 3, 0xA5);
            CaptureBlock(static_cast<std::int16_t>(left), 40,
                         static_cast<std::int16_t>(left + size.width - 1),
                         static_cast<std::int16_t>(40 + size.height - 1), buffer);
            EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + expected.size()), expected);
            EXPECT_EQ(Bytes(buffer.end() - 3, buffer.end()), Bytes(3, 0xA5));
            EXPECT_TRUE(Screen().IsAtRest());
            // Holds because a capture only reads the screen, and the fixture cleared the earlier
            // changes.
            EXPECT_FALSE(Screen().HasChanges());
        }
    }
}

TEST_F(BlockImageTest, CaptureTakesTheCornersInAnyOrder) {
    const Bytes expected = BlockFromPixels(203, 77, 11, 6);
    // Both diagonals, each taken from either end. Corners are inclusive: 203 to 213 is 11 columns
    // and 77 to 82 is 6 rows.
    const std::int16_t corners[][4] = {
        {203, 77, 213, 82}, {213, 82, 203, 77}, {213, 77, 203, 82}, {203, 82, 213, 77}};
    for (const auto& c : corners) {
        Bytes buffer(expected.size());
        CaptureBlock(c[0], c[1], c[2], c[3], buffer);
        EXPECT_EQ(buffer, expected) << c[0] << "," << c[1] << " " << c[2] << "," << c[3];
    }
}

// Captures at one alignment, puts at another, and checks the rectangle and a
// margin of 16 pixels and 2 rows around it.
TEST_F(BlockImageTest, PutCopiesTheBlockAtEveryAlignmentAndKeepsItsSurroundings) {
    for (const Size size : kSizes) {
        for (int from = 0; from < 8; ++from) {
            for (int to = 0; to < 8; ++to) {
                // A full row could not be shifted without leaving the screen. At 600 pixels the
                // source ends at column 614 at most and the target at 626.
                const int width = size.width == 640 ? 600 : size.width;
                const int src_x = 8 + from, src_y = 20;
                // 20 and 300 both lie 4 pixels into a screen byte, so adding 0 to 7 still covers
                // all eight alignments. Target rows start at 300, well below the source rows,
                // which end at 51, so the put leaves the source intact.
                const int dst_x = (width > 100 ? 20 : 300) + to, dst_y = 300;
                SCOPED_TRACE(::testing::Message() << width << "x" << size.height << " from "
                                                  << src_x << " to " << dst_x);
                Bytes block(BlockImageSize(width, size.height));
                CaptureBlock(static_cast<std::int16_t>(src_x), static_cast<std::int16_t>(src_y),
                             static_cast<std::int16_t>(src_x + width - 1),
                             static_cast<std::int16_t>(src_y + size.height - 1), block);
                // The margins are clipped to the screen: the wide block at column 27 would
                // otherwise be checked up to column 642.
                const int margin_left = std::max(0, dst_x - 16);
                const int margin_right = std::min(639, dst_x + width + 15);
                // Filled row by row in the same order as the checking loop below, which walks it
                // with a single iterator.
                std::vector<int> before;
                for (int y = dst_y - 2; y < dst_y + size.height + 2; ++y) {
                    for (int x = margin_left; x <= margin_right; ++x) {
                        before.push_back(Screen().PixelColour(x, y));
                    }
                }
                PutBlock(static_cast<std::int16_t>(dst_x), dst_y, block);
                EXPECT_TRUE(Screen().IsAtRest());
                // Counting gives one failure for a bad rectangle rather than one for each wrong
                // pixel.
                int mismatches = 0;
                auto next = before.begin();
                for (int y = dst_y - 2; y < dst_y + size.height + 2; ++y) {
                    // next moves on for pixels inside the block as well, though their old colour
                    // is not used; otherwise it would fall out of step with x and y.
                    for (int x = margin_left; x <= margin_right; ++x, ++next) {
                        const bool inside = x >= dst_x && x < dst_x + width && y >= dst_y &&
                                            y < dst_y + size.height;
                        const int want =
                            inside ? Screen().PixelColour(src_x + x - dst_x, src_y + y - dst_y)
                                   : *next;
                        if (Screen().PixelColour(x, y) != want) ++mismatches;
                    }
                }
                EXPECT_EQ(mismatches, 0);
            }
        }
    }
}

TEST_F(BlockImageTest, PutIgnoresStrayBitsBeyondTheWidth) {
    // A 3 x 1 block whose plane bytes are full: only its three pixels change.
    const Bytes block = {3, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto before = gfx_test::Picture();
    // Column 101 is 5 pixels into its screen byte, so the three pixels end that byte and the five
    // stray bits would land on columns 104 to 108 in the next one.
    PutBlock(101, 9, block);
    EXPECT_EQ(gfx_test::Changed(before, gfx_test::Picture()),
              (gfx_test::PixelSet{{101, 9}, {102, 9}, {103, 9}}));
    // All four planes have their bits set, which makes colour 15. The set above also needs the
    // pattern to hold some other colour at these pixels, or they would not count as changed.
    for (int x = 101; x <= 103; ++x) EXPECT_EQ(Screen().PixelColour(x, 9), 15);
}

// Makes a block of colour 0 whose size words need not match its real length, which is how the
// refusal cases are built. Under 4 bytes there is no room for the words, and the buffer stays
// zero.
Bytes Block(int width, int height, std::size_t buffer_bytes) {
    Bytes buffer(buffer_bytes);
    if (buffer.size() >= 4) {
        buffer[0] = static_cast<std::uint8_t>(width);
        buffer[1] = static_cast<std::uint8_t>(width >> 8);
        buffer[2] = static_cast<std::uint8_t>(height);
        buffer[3] = static_cast<std::uint8_t>(height >> 8);
    }
    return buffer;
}

// The colours test uses this type too, and there x and y have no effect.
struct PutCase {
    const char* what;
    int x, y, width, height;
    std::size_t buffer_bytes;
    std::optional<int> error;
};

TEST_F(BlockImageTest, PutRefusesBlocksOffTheScreenEmptyOrLargerThanTheirBuffer) {
    // The far corner is the near one plus size less one: 608 + 31 = 639 and 448 + 31 = 479 just
    // fit a 640 x 480 screen. A 40 x 8 block needs 4 + 8 * 4 * 5 = 164 bytes, and 64 x 32 needs
    // 1028, more than the 666 given.
    const PutCase cases[] = {
        {"cell", 8, 40, 32, 32, 666, std::nullopt},
        {"far corner on the last column and row", 608, 448, 32, 32, 516, std::nullopt},
        {"far corner one column off", 609, 448, 32, 32, 516, 5},
        {"far corner one row off", 608, 449, 32, 32, 516, 5},
        {"width word 0", 8, 40, 0, 32, 666, 5},
        {"height word 0", 8, 40, 32, 0, 666, 5},
        {"zero buffer", 8, 40, 0, 0, 666, 5},
        {"near corner left of the screen", -8, 40, 32, 32, 666, 5},
        {"near corner above the screen", 8, -1, 32, 32, 666, 5},
        {"buffer exactly the block", 8, 40, 40, 8, 4 + 8 * 4 * 5, std::nullopt},
        {"buffer one byte short", 8, 40, 40, 8, 4 + 8 * 4 * 5 - 1, 5},
        {"64 x 32 in the load buffer", 8, 40, 64, 32, 666, 5},
        {"huge width word", 0, 0, 0xFFFF, 1, 666, 5},
        {"no room for the words", 8, 40, 1, 1, 3, 5},
    };
    for (const PutCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes buffer = Block(c.width, c.height, c.buffer_bytes);
        // An accepted put in an earlier case leaves changes behind, which would make a refused one
        // look as if it had painted.
        Screen().TakeChanged();
        EXPECT_EQ(ErrorOf([&] {
                      PutBlock(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y),
                               buffer);
                  }),
                  c.error);
        EXPECT_EQ(Screen().HasChanges(), !c.error.has_value());
        EXPECT_TRUE(Screen().IsAtRest());
    }
}

// The colours read from a block's planes are the ones its put paints, for
// blocks of noise (stray bits beyond the width included) of every size, at
// an odd place; the screen is left as it was.
TEST_F(BlockImageTest, ColoursAreThePixelsThePutPaints) {
    // A fixed start value makes the noise the same in each run.
    std::uint32_t noise = 5;
    for (const Size size : kSizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        Bytes block = {
            static_cast<std::uint8_t>(size.width), static_cast<std::uint8_t>(size.width >> 8),
            static_cast<std::uint8_t>(size.height), static_cast<std::uint8_t>(size.height >> 8)};
        // Three bytes more than the block needs: a longer buffer is accepted and its tail must not
        // show up in the colours.
        block.resize(BlockImageSize(size.width, size.height) + 3);
        for (std::size_t i = 4; i < block.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // periods.
            block[i] = static_cast<std::uint8_t>(noise >> 24);
        }
        const auto before = gfx_test::Picture();
        // Read before the put, so the colours can come only from the block and not from its
        // painted copy.
        const std::vector<std::uint8_t> colours = BlockColours(block);
        EXPECT_EQ(gfx_test::Picture(), before);
        const int x = size.width == 640 ? 0 : 203;
        PutBlock(static_cast<std::int16_t>(x), 77, block);
        std::vector<std::uint8_t> painted;
        // The colours are expected row by row from the top, left to right, one for each pixel with
        // the padding left out: 36 for the 9 x 4 block.
        for (int row = 0; row < size.height; ++row) {
            for (int column = 0; column < size.width; ++column) {
                painted.push_back(
                    static_cast<std::uint8_t>(Screen().PixelColour(x + column, 77 + row)));
            }
        }
        EXPECT_EQ(colours, painted);
    }
    // The same size and length checks as for a put, but without the off-screen cases, since
    // reading colours takes no position.
    const PutCase refused[] = {
        {"width word 0", 0, 0, 0, 32, 666, 5},
        {"height word 0", 0, 0, 32, 0, 666, 5},
        {"buffer one byte short", 0, 0, 40, 8, 4 + 8 * 4 * 5 - 1, 5},
        {"huge width word", 0, 0, 0xFFFF, 1, 666, 5},
        {"no room for the words", 0, 0, 1, 1, 3, 5},
    };
    for (const PutCase& c : refused) {
        SCOPED_TRACE(c.what);
        const Bytes buffer = Block(c.width, c.height, c.buffer_bytes);
        EXPECT_EQ(ErrorOf([&] { BlockColours(buffer); }), c.error);
    }
}

// Holds two inclusive corners rather than a place and a size, as the capture call takes them.
struct CaptureCase {
    const char* what;
    int x1, y1, x2, y2;
    std::size_t buffer_bytes;
    std::optional<int> error;
};

TEST_F(BlockImageTest, CaptureRefusesSmallBuffersAndRectanglesOffTheScreen) {
    // Columns 8 to 39 and rows 40 to 71 make a 32 x 32 cell of 516 bytes, so 515 is refused. The
    // whole screen would take 4 + 480 * 4 * 80 = 153604 bytes. Column 640 and row 480 are the
    // first ones off the screen.
    const CaptureCase cases[] = {
        {"cell into the capture buffer", 8, 40, 39, 71, 1290, std::nullopt},
        {"buffer exactly the block", 8, 40, 39, 71, 516, std::nullopt},
        {"buffer one byte short", 8, 40, 39, 71, 515, 5},
        {"whole screen, buffer too small", 0, 0, 639, 479, 1290, 5},
        {"corner right of the screen", 620, 0, 640, 10, 1290, 5},
        {"corner below the screen", 0, 470, 10, 480, 1290, 5},
        {"corner left of the screen", -1, 0, 10, 10, 1290, 5},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes buffer(c.buffer_bytes, 0xA5);
        EXPECT_EQ(ErrorOf([&] {
                      CaptureBlock(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1),
                                   static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2),
                                   buffer);
                  }),
                  c.error);
        // A refused capture writes nothing.
        if (c.error) {
            EXPECT_EQ(buffer, Bytes(c.buffer_bytes, 0xA5));
        }
        EXPECT_TRUE(Screen().IsAtRest());
    }
}

}  // namespace
}  // namespace icondeck
