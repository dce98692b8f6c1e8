#include "gfx/display_font.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <set>

namespace icondeck {
namespace {

std::array<std::uint8_t, 16> Glyph(int code) {
    std::array<std::uint8_t, 16> rows{};
    for (int r = 0; r < 16; ++r) rows[r] = DisplayFont[code * 16 + r];
    return rows;
}

TEST(DisplayFont, IsSixteenRowsHigh) {
    EXPECT_EQ(CharHeight, 16);
}

TEST(DisplayFont, BlankGlyphsAreBlank) {
    for (int code : {0x00, 0x20}) {
        for (std::uint8_t row : Glyph(code)) EXPECT_EQ(row, 0) << "code " << code;
    }
}

// The line input draws its cursor mark with this glyph; its shape must be exact.
TEST(DisplayFont, LowerHalfBlockFillsRowsEightToFifteen) {
    auto rows = Glyph(0xDC);
    for (int r = 0; r < 16; ++r) EXPECT_EQ(rows[r], r < 8 ? 0x00 : 0xFF) << "row " << r;
}

// Names, numbers and prompts use codes 33..126: each must have ink and a
// shape of its own, or two characters would read alike.
TEST(DisplayFont, PrintableGlyphsHaveInkAndDiffer) {
    std::set<std::array<std::uint8_t, 16>> shapes;
    for (int code = 33; code <= 126; ++code) {
        auto rows = Glyph(code);
        int ink = 0;
        for (std::uint8_t row : rows) ink += row != 0;
        EXPECT_GT(ink, 0) << "code " << code;
        EXPECT_TRUE(shapes.insert(rows).second) << "code " << code << " repeats a shape";
    }
}

// Glyphs must keep a blank row above and below the letters, so that text
// rows stacked on top of each other stay apart.
TEST(DisplayFont, LettersAndDigitsLeaveTopAndBottomRowBlank) {
    for (int code = '0'; code <= 'z'; ++code) {
        if (!std::isalnum(code)) continue;
        auto rows = Glyph(code);
        EXPECT_EQ(rows[0], 0) << "code " << code;
        EXPECT_EQ(rows[15], 0) << "code " << code;
    }
}

}  // namespace
}  // namespace icondeck
