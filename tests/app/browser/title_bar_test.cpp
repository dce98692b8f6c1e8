/*
 * Draws the title bar on a reset screen before each test and judges it by the colour of single
 * pixels, read back through At. The first test checks the stroke table itself, the others the
 * painted result: outline in colour 10, band in blue (1), logo and tag in white (15). The logo and
 * tag areas are written out as numbers in the tests, so moving either in the drawing means
 * changing them here.
 */
#include "app/browser/title_bar.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "gfx/display_font.h"
#include "gfx/planar_screen.h"

namespace icondeck {
namespace {

class TitleBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Screen().Reset();
        DrawTitleBar();
    }
    static int At(int x, int y) { return Screen().PixelColour(x, y); }
};

TEST_F(TitleBarTest, LogoEndPointsStayInsideTheLogoArea) {
    for (const LogoStroke& s : LogoStrokes) {
        for (auto [x, y] : {std::pair{s.x1, s.y1}, std::pair{s.x2, s.y2}}) {
            // The next test uses the same bounds for the logo area; a stroke ending outside them
            // could put white where only blue is allowed.
            EXPECT_TRUE(x >= 4 && x <= 133 && y >= 2 && y <= 14) << x << "," << y;
        }
    }
}

TEST_F(TitleBarTest, BandOutlineAndStripBelow) {
    EXPECT_TRUE(Screen().IsAtRest());
    for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(At(x, 0), 10) << x;
        ASSERT_EQ(At(x, 15), 10) << x;
        for (int y = 16; y < 20; ++y) ASSERT_EQ(At(x, y), 0) << x << "," << y;
    }
    for (int y = 0; y <= 15; ++y) {
        ASSERT_EQ(At(0, y), 10) << y;
        ASSERT_EQ(At(639, y), 10) << y;
    }
    // Inside the outline only blue and white, and white only in the logo and
    // the version tag.
    for (int y = 1; y <= 14; ++y) {
        for (int x = 1; x <= 638; ++x) {
            const int c = At(x, y);
            const bool logo = x >= 4 && x <= 133 && y >= 2 && y <= 14;
            // Text columns 74 to 77 of eight pixels each, so x runs from 592 to 623.
            const bool tag = x >= 8 * 74 && x < 8 * 78;
            if (logo || tag) {
                ASSERT_TRUE(c == 1 || c == 15) << x << "," << y << " is " << c;
            } else {
                ASSERT_EQ(c, 1) << x << "," << y;
            }
        }
    }
}

// The tag is painted transparent: the band shows around its glyph pixels.
TEST_F(TitleBarTest, VersionTagShowsOnlyItsGlyphPixels) {
    const std::string_view tag = " 1a ";
    int lit = 0;
    for (int i = 0; i < 4; ++i) {
        const auto code = static_cast<unsigned char>(tag[i]);
        for (int line = 1; line < 15; ++line) {
            const std::uint8_t bits = DisplayFont[code * 16 + line];
            for (int bit = 0; bit < 8; ++bit) {
                const bool set = bits & (0x80 >> bit);
                lit += set;
                ASSERT_EQ(At(8 * (74 + i) + bit, line), set ? 15 : 1) << i << "," << line;
            }
        }
    }
    // Guards against a blank font, with which the comparisons above could pass on an empty band.
    EXPECT_GT(lit, 10);
}

// Seven letters, each a block of columns with white in it, separated by
// blue gaps, about 12 pixels high, with strokes two pixels thick.
TEST_F(TitleBarTest, LogoIsSevenSeparateLettersOfThickStrokes) {
    std::vector<std::pair<int, int>> letters;  // first and last column
    bool in_letter = false;
    for (int x = 2; x <= 136; ++x) {
        bool white = false;
        for (int y = 1; y <= 14; ++y) white = white || At(x, y) == 15;
        if (white && !in_letter) letters.push_back({x, x});
        if (white) letters.back().second = x;
        in_letter = white;
    }
    ASSERT_EQ(letters.size(), 7u);
    for (auto [first, last] : letters) {
        EXPECT_GE(last - first + 1, 10);
        int top = 99, bottom = -1, thick_rows = 0;
        for (int y = 1; y <= 14; ++y) {
            bool any = false, pair = false;
            for (int x = first; x <= last; ++x) {
                any = any || At(x, y) == 15;
                // At the last column x + 1 lies in the blue after the letter, so a lone pixel
                // there makes no pair.
                pair = pair || (At(x, y) == 15 && At(x + 1, y) == 15);
            }
            if (any) top = std::min(top, y), bottom = std::max(bottom, y);
            thick_rows += pair;
        }
        EXPECT_GE(bottom - top + 1, 11) << "letter at x " << first;
        EXPECT_LE(bottom - top + 1, 13) << "letter at x " << first;
        EXPECT_GE(thick_rows, 8) << "letter at x " << first;
    }
}

}  // namespace
}  // namespace icondeck
