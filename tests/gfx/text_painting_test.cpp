/*
 * Paints strings over a patterned screen and checks the picture against one built from the font:
 * ExpectPainted takes the glyph rows of each character at a given display offset and works out
 * which pixels have the foreground, the background or their old colour. The expected placements
 * are written out as offsets, so the row, column and wrapping rules are checked apart from the
 * painting code's own arithmetic. The saved background is compared only while the same pattern
 * lies under the text.
 */
#include "gfx/text_painting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/display_font.h"
#include "gfx/planar_screen.h"
#include "gfx_test_support.h"

namespace icondeck {
namespace {

using gfx_test::At;
using gfx_test::Changed;
using gfx_test::FillPattern;
using gfx_test::Picture;
using gfx_test::PixelSet;

class TextPaintingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gfx_test::FreshGraphicsScreen();
        // The same seed gives the same picture, so tests can lay the pattern down again and still
        // compare with background_.
        FillPattern(21);
        background_ = Picture();
    }

    std::vector<std::uint8_t> background_;
};

// Where each character's top glyph row starts, as a display offset; glyph
// row r is 80 bytes further per row, modulo 65,536.
using Placement = std::vector<std::uint16_t>;

Placement Cells(std::uint16_t start, int count) {
    Placement placement;
    for (int i = 0; i < count; ++i) placement.push_back(static_cast<std::uint16_t>(start + i));
    return placement;
}

Placement Join(Placement a, const Placement& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Checks the picture after painting text at the placements over the
// background: in each glyph row, set bits show the foreground; clear bits
// show the background colour (opaque) or keep their colour (transparent).
// No other pixel may change.
void ExpectPainted(const std::vector<std::uint8_t>& before, const std::string& text,
                   const Placement& placement, int foreground, int background, bool opaque) {
    // A mismatch leaves this helper before placement could be read past its end.
    ASSERT_EQ(text.size(), placement.size());
    const std::vector<std::uint8_t> after = Picture();
    PixelSet painted;
    int wrong = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Glyphs are 16 bytes each. Without the cast to unsigned, code 0xFF would give a negative
        // index where char is signed.
        const std::uint8_t* glyph = DisplayFont + static_cast<unsigned char>(text[i]) * 16;
        for (int r = 0; r < 16; ++r) {
            const auto o = static_cast<std::uint16_t>(placement[i] + 80 * r);
            if (o >= PlanarScreen::kShownBytes) continue;
            const int y = o / 80;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = (o % 80) * 8 + bit;
                const bool set = glyph[r] & (0x80 >> bit);
                const int want = set ? foreground : opaque ? background : At(before, x, y);
                if (set || opaque) painted.insert({x, y});
                if (At(after, x, y) != want && ++wrong <= 3) {
                    ADD_FAILURE() << "character " << i << " pixel (" << x << "," << y << ") is "
                                  << At(after, x, y) << ", want " << want;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // The check goes one way: a painted pixel may have had its colour already and so need not have
    // changed, but a changed pixel must have been painted.
    for (const auto& pixel : Changed(before, after)) {
        if (!painted.count(pixel)) {
            ADD_FAILURE() << "pixel (" << pixel.first << "," << pixel.second << ") changed";
            break;
        }
    }
    EXPECT_TRUE(Screen().IsAtRest());
}

// row and col count from 1, and a cell starts at (row - 1) * 1280 + col - 1, since a text row is
// 16 pixel rows of 80 bytes. Row 3, column 5 gives 2 * 1280 + 4 = 2,564.
struct PlacementCase {
    const char* what;
    int row, col;
    std::string text;
    Placement placement;
};

std::string Letters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}

std::vector<PlacementCase> PlacementCases() {
    // Column 0 is the byte before column 1, at the right edge of the pixel row above. Row 52
    // starts at 65,282, outside the picture; its fifth glyph row wraps to offset 66, so 12 of the
    // 16 rows are visible. The string of control codes needs its length of 7 given, because it
    // begins with a zero character.
    return {
        {"two characters", 3, 5, "AB", Cells(2 * 1280 + 4, 2)},
        {"ends at column 80", 2, 71, Letters(10), Cells(1280 + 70, 10)},
        {"wraps 3 to the next row", 2, 75, Letters(9),
         Join(Cells(1280 + 74, 6), Cells(2 * 1280, 3))},
        {"full rows of 80", 5, 1, Letters(165),
         Join(Join(Cells(4 * 1280, 80), Cells(5 * 1280, 80)), Cells(6 * 1280, 5))},
        {"column 0", 4, 0, "12", {3 * 1280 - 1, 3 * 1280}},
        {"column 81 is column 1 of the next row", 2, 81, "AB", Cells(2 * 1280, 2)},
        {"column 0 of row 1 wraps to the top", 1, 0, "7x", {0xFFFF, 0}},
        {"control codes are glyphs", 30, 1, std::string("\x00\x01\x0A\x0D\x1B\x7F\xFF", 7),
         Cells(29 * 1280, 7)},
        {"beyond row 30 wraps modulo 65,536",
         52,
         3,
         "Q",
         {static_cast<std::uint16_t>(51 * 1280 + 2)}},
    };
}

TEST_F(TextPaintingTest, OpaqueTextFillsWholeCells) {
    for (const PlacementCase& c : PlacementCases()) {
        SCOPED_TRACE(c.what);
        gfx_test::FreshGraphicsScreen();
        FillPattern(21);
        // 0x40E has foreground 14 in the low four bits and background 4 in bits 8 to 11.
        PrintText(static_cast<std::int16_t>(c.row), static_cast<std::int16_t>(c.col), c.text,
                  0x40E);
        ExpectPainted(background_, c.text, c.placement, 14, 4, true);
    }
}

TEST_F(TextPaintingTest, TransparentTextPaintsOnlyGlyphPixels) {
    for (const PlacementCase& c : PlacementCases()) {
        SCOPED_TRACE(c.what);
        gfx_test::FreshGraphicsScreen();
        FillPattern(21);
        PrintTextOver(static_cast<std::int16_t>(c.row), static_cast<std::int16_t>(c.col), c.text,
                      0x0F);
        ExpectPainted(background_, c.text, c.placement, 15, 0, false);
    }
}

TEST_F(TextPaintingTest, OnlyTheLowFourBitsOfEachColourCount) {
    struct Case {
        std::uint16_t attr;
        int foreground, background;
    };
    // Bits 4 to 7 and 12 to 15 are ignored: 0xE7F0 means foreground 0 on background 7.
    const Case cases[] = {{0x1F3, 3, 1}, {0x101, 1, 1}, {0x00F, 15, 0}, {0xE7F0, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.attr);
        FillPattern(21);
        PrintText(7, 30, "Wipe me", c.attr);
        ExpectPainted(background_, "Wipe me", Cells(6 * 1280 + 29, 7), c.foreground, c.background,
                      true);
        // The opaque text has filled whole cells, so the pattern is needed again before the
        // transparent one.
        FillPattern(21);
        PrintTextOver(7, 30, "Wipe me", c.attr);
        ExpectPainted(background_, "Wipe me", Cells(6 * 1280 + 29, 7), c.foreground, 0, false);
    }
}

TEST_F(TextPaintingTest, EqualColoursLeaveSolidCells) {
    // The first text leaves colours 14 and 7 in the cells, and the spaces must cover both. Row and
    // column 10 start at y 9 * 16 = 144 and x 9 * 8 = 72.
    PrintText(10, 10, "Busy text", 0x70E);
    PrintText(10, 10, "         ", 0x101);
    for (int y = 144; y < 160; ++y) {
        for (int x = 72; x < 144; ++x) ASSERT_EQ(Screen().PixelColour(x, y), 1) << x << "," << y;
    }
    EXPECT_TRUE(Screen().IsAtRest());
}

TEST_F(TextPaintingTest, EmptyTextPaintsNothingAndRestoresRest) {
    PrintText(4, 4, "", 0x10F);
    PrintTextOver(4, 4, "", 0x0F);
    EXPECT_TRUE(Changed(background_, Picture()).empty());
    EXPECT_TRUE(Screen().IsAtRest());
    // Even with no glyph to paint, the Map Mask must end open for all four planes.
    EXPECT_EQ(Screen().Sequencer(PlanarScreen::kMapMask), 0x0F);
}

}  // namespace
}  // namespace icondeck
