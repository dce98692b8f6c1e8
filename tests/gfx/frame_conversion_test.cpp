/*
 * Converts ranges of screen rows to 32-bit pixels through a 16-entry colour table and compares the
 * result with PixelColour, including output rows wider than the screen, whose extra entries must
 * stay as they were.
 */
#include "gfx/frame_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/planar_screen.h"
#include "gfx_test_support.h"

namespace icondeck {
namespace {

// Distinct, recognisable 32-bit values for the 16 colours.
constexpr std::uint32_t kColours[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

TEST(FrameConversionTest, RowsMatchThePixelColours) {
    struct Case {
        int first_row, last_row, pitch;
    };
    // The pitch counts 32-bit entries, not bytes. Pitches 700 and 641 leave 60 and 1 spare entries
    // per row.
    const Case cases[] = {{0, 479, 640}, {17, 17, 640}, {200, 263, 700}, {479, 479, 641}};
    Screen().Reset();
    gfx_test::FillPattern(5);
    const PlanarScreen& screen = Screen();
    // Differs from the table, whose values all have 0xFF on top.
    constexpr std::uint32_t kUntouched = 0x12345678;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rows " << c.first_row << ".." << c.last_row);
        const int rows = c.last_row - c.first_row + 1;
        std::vector<std::uint32_t> out(static_cast<std::size_t>(rows * c.pitch), kUntouched);
        ConvertRows(screen, kColours, out.data(), c.pitch, c.first_row, c.last_row);
        int wrong = 0;
        for (int r = 0; r < rows; ++r) {
            for (int x = 0; x < c.pitch; ++x) {
                const std::uint32_t want = x < PlanarScreen::kWidth
                                               ? kColours[screen.PixelColour(x, c.first_row + r)]
                                               : kUntouched;
                // Output row 0 holds first_row, not screen row 0. The short-circuit counts every
                // mismatch but prints only the first three.
                if (out[static_cast<std::size_t>(r * c.pitch + x)] != want && ++wrong <= 3) {
                    ADD_FAILURE() << "pixel (" << x << "," << c.first_row + r << ")";
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace icondeck
