/*
 * Draws lines, single pixels and boxes on the shared screen and compares the result with pixel
 * sets worked out by plain coordinate arithmetic. On a black screen the lit pixels are collected
 * directly; over a patterned background a copy is taken first and compared afterwards, which also
 * shows what the drawing must leave alone. WalkedLine and Rectangle are the reference models and
 * touch no screen state. Because the screen is one shared object, a reset or a restored background
 * has to separate drawings that are checked on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gfx/planar_screen.h"
#include "gfx/primitives.h"
#include "gfx_test_support.h"

namespace icondeck {
namespace {

using gfx_test::At;
using gfx_test::Changed;
using gfx_test::FillPattern;
using gfx_test::Picture;
using gfx_test::PixelSet;

class LineDrawingTest : public ::testing::Test {
  protected:
    void SetUp() override { Screen().Reset(); }
};

// Pixels lit by drawing in colour 15 on a black screen.
PixelSet LitBy(void (*draw)(std::int16_t, std::int16_t, std::int16_t, std::int16_t, DrawColour),
               int x1, int y1, int x2, int y2) {
    // The reset wipes whatever the caller had drawn, so successive calls do not add up and the
    // result holds this drawing alone.
    Screen().Reset();
    draw(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
         static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2), 15);
    return gfx_test::NonBlack();
}

// Swapping the ends may change the pixels. With slope 1/2 the walk meets exact halves and resolves
// them with a diagonal step, so (0,0)-(4,2) lights (1,1) and (3,2) while (4,2)-(0,0) lights (3,1)
// and (1,0). Slope 1/3 has no such tie, and both directions light the same set.
TEST_F(LineDrawingTest, LinesLightTheWalkFromTheFirstEnd) {
    struct Case {
        int x1, y1, x2, y2;
        PixelSet expected;
    };
    const Case cases[] = {
        {5, 7, 5, 7, {{5, 7}}},
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
        {1, 2, 0, 0, {{1, 2}, {0, 1}, {0, 0}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {6, 3, 10, 3, {{6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}}},
        {10, 3, 6, 3, {{6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}}},
        {9, 5, 9, 2, {{9, 2}, {9, 3}, {9, 4}, {9, 5}}},
        {9, 2, 9, 5, {{9, 2}, {9, 3}, {9, 4}, {9, 5}}},
        {7, 10, 10, 7, {{7, 10}, {8, 9}, {9, 8}, {10, 7}}},
        {639, 479, 636, 476, {{639, 479}, {638, 478}, {637, 477}, {636, 476}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LitBy(DrawLine, c.x1, c.y1, c.x2, c.y2), c.expected)
            << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
    }
}

// The walk by coordinates, one pixel per step, as a check on the byte
// gathering and the six loops.
PixelSet WalkedLine(int x1, int y1, int x2, int y2) {
    PixelSet pixels;
    const int dx = x2 - x1, dy = y2 - y1;
    // A zero difference gives -1 here, but that sign is never used: dy 0 returns early below, and
    // dx 0 makes each step a straight one along y.
    const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const int major = std::max(std::abs(dx), std::abs(dy));
    const int minor = std::min(std::abs(dx), std::abs(dy));
    if (dy == 0) {
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) pixels.insert({x, y1});
        return pixels;
    }
    // e decides between a diagonal step (0 or more) and a straight one. For (0,0)-(4,2) it runs 0,
    // -4, 0, -4, so the steps are diagonal, straight, diagonal, straight and light (1,1), (2,1),
    // (3,2) and (4,2).
    int x = x1, y = y1, e = 2 * minor - major;
    pixels.insert({x, y});
    for (int i = 0; i < major; ++i) {
        if (e >= 0 && minor > 0) {
            x += sx;
            y += sy;
            e += 2 * (minor - major);
        } else {
            (x_major ? x : y) += x_major ? sx : sy;
            e += 2 * minor;
        }
        pixels.insert({x, y});
    }
    return pixels;
}

struct Segment {
    int x1, y1, x2, y2;
};

// Lines of every octant, short and long, from starts at and off byte
// boundaries, vertical runs and spans included.
std::vector<Segment> OctantSweep() {
    std::vector<Segment> lines;
    // x 200 and 312 are the first pixel of a byte and 207 is the last (25 * 8 + 7). With the
    // offsets below, the lines stay between x 10 and 462 and y 10 and 440, so no expected pixel
    // falls off the picture.
    const int starts[][2] = {{200, 150}, {207, 151}, {312, 240}};
    const int ends[][2] = {{0, 0},    {1, 0},     {7, 2},     {9, 1},     {3, 3},    {2, 9},
                           {0, 5},    {-1, 11},   {-8, 3},    {-13, 13},  {-17, 0},  {-20, -7},
                           {-4, -4},  {-5, -19},  {0, -12},   {6, -23},   {25, -25}, {31, -3},
                           {150, 40}, {-190, 90}, {40, -140}, {-30, 200}, {-5, 64},  {64, 0}};
    for (const auto& s : starts) {
        for (const auto& d : ends) lines.push_back({s[0], s[1], s[0] + d[0], s[1] + d[1]});
    }
    return lines;
}

struct Function {
    DrawColour function;
    int (*combine)(int, int);
};
const Function kFunctions[] = {
    {kReplace, [](int, int c) { return c; }},
    {kAnd, [](int b, int c) { return b & c; }},
    {kOr, [](int b, int c) { return b | c; }},
    {kXor, [](int b, int c) { return b ^ c; }},
};

using Planes = std::vector<std::uint8_t>;

Planes ShownPlanes() {
    Planes planes;
    for (int p = 0; p < PlanarScreen::kPlaneCount; ++p) {
        const std::uint8_t* plane = Screen().Plane(p);
        planes.insert(planes.end(), plane, plane + PlanarScreen::kShownBytes);
    }
    return planes;
}

// Drawn over a busy background with each function: the walked pixels, and
// only they, are combined with the colour, once each; the other pixels of the
// bytes the line writes keep their colours. Undoing the walked pixels (XOR:
// drawing again) restores every plane byte, so nothing else was touched.
TEST_F(LineDrawingTest, EveryOctantChangesExactlyItsPixelsOnce) {
    // The pattern is laid down once. Each pass undoes its own drawing, so the next function and
    // the next line start from the same background.
    FillPattern(7);
    const std::vector<std::uint8_t> background = Picture();
    const Planes background_planes = ShownPlanes();
    // 0x0B has plane 2 clear and the others set, so the functions can be told apart: over colour
    // 6, replace gives 11, AND 2, OR 15 and XOR 13.
    const int colour = 0x0B;
    for (const Segment& l : OctantSweep()) {
        SCOPED_TRACE(testing::Message()
                     << "(" << l.x1 << "," << l.y1 << ")-(" << l.x2 << "," << l.y2 << ")");
        const PixelSet expected = WalkedLine(l.x1, l.y1, l.x2, l.y2);
        const int major = std::max(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1));
        EXPECT_EQ(expected.size(), static_cast<std::size_t>(major + 1));
        const auto x1 = static_cast<std::int16_t>(l.x1), y1 = static_cast<std::int16_t>(l.y1);
        const auto x2 = static_cast<std::int16_t>(l.x2), y2 = static_cast<std::int16_t>(l.y2);
        for (const Function& f : kFunctions) {
            const auto c = static_cast<DrawColour>(f.function | colour);
            DrawLine(x1, y1, x2, y2, c);
            EXPECT_TRUE(Screen().IsAtRest());
            int wrong = 0;
            // The pixel check reaches two rows and 16 pixels beyond the line's bounding box,
            // enough to include the neighbours in the bytes written. Stray writes farther away are
            // left to the comparison of plane bytes below.
            for (int y = std::max(0, std::min(l.y1, l.y2) - 2);
                 y <= std::min(479, std::max(l.y1, l.y2) + 2); ++y) {
                for (int x = std::max(0, std::min(l.x1, l.x2) - 16);
                     x <= std::min(639, std::max(l.x1, l.x2) + 16); ++x) {
                    const int b = At(background, x, y);
                    const int want = expected.count({x, y}) ? f.combine(b, colour) : b;
                    const int got = Screen().PixelColour(x, y);
                    if (got != want && ++wrong <= 3) {
                        ADD_FAILURE() << "function " << (f.function >> 8) << ": pixel (" << x << ","
                                      << y << ") is " << got << ", want " << want;
                    }
                }
            }
            // XOR with the same colour is its own inverse. The other functions lose the old
            // colour, for example 6 AND 11 leaves 2, so their pixels are put back from the saved
            // picture.
            if (f.function == kXor) {
                DrawLine(x1, y1, x2, y2, c);
            } else {
                for (const auto& [x, y] : expected) {
                    SetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                             static_cast<std::uint16_t>(At(background, x, y)));
                }
            }
            // ASSERT rather than EXPECT, because later passes over a damaged background would
            // report errors that are not theirs.
            ASSERT_TRUE(ShownPlanes() == background_planes)
                << "function " << (f.function >> 8) << " touched pixels off the line";
        }
    }
}

TEST_F(LineDrawingTest, SetPixelColoursOnePixelWithTheLowNibble) {
    struct Case {
        int x, y;
        std::uint16_t colour;
        int expected;
    };
    const Case cases[] = {{0, 0, 9, 9}, {7, 0, 0x1F, 15}, {8, 5, 0x2A4, 4}, {639, 479, 0x10, 0}};
    FillPattern(3);
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> before = Picture();
        SetPixel(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), c.colour);
        EXPECT_TRUE(Screen().IsAtRest());
        EXPECT_EQ(Screen().PixelColour(c.x, c.y), c.expected);
        const PixelSet changed = Changed(before, Picture());
        // No change is accepted too, since the pattern may already have had the requested colour
        // there; the colour itself is checked above.
        EXPECT_TRUE(changed.empty() || changed == PixelSet({{c.x, c.y}}));
    }
}

TEST_F(LineDrawingTest, ColourBitsAboveThreeAndRotateBitsHaveNoEffect) {
    struct Case {
        DrawColour c;
        int expected;
    };
    // 0x1F06: XOR with rotate count 7, drawn on black.
    const Case cases[] = {{0x1F, 15}, {0xF3, 3}, {0x0705, 5}, {0x1F06, 6}};
    for (const Case& c : cases) {
        Screen().Reset();
        DrawLine(3, 4, 20, 9, c.c);
        for (const auto& [x, y] : WalkedLine(3, 4, 20, 9)) {
            ASSERT_EQ(Screen().PixelColour(x, y), c.expected) << std::hex << c.c;
        }
        // The drawn colour stays in Set/Reset afterwards. The rest state leaves this register out,
        // so both checks can hold.
        EXPECT_EQ(Screen().Graphics(PlanarScreen::kSetReset) & 0x0F, c.c & 0x0F);
        EXPECT_TRUE(Screen().IsAtRest());
    }
}

// Display offsets wrap modulo 65,536: a vertical run from row 818 in byte 16
// goes on at offset 0, which is the top left of the picture.
TEST_F(LineDrawingTest, OffsetsWrapAtTheTopOfThePlanes) {
    // Row 818 puts the first pixel at 818 * 80 + 16 = 65,456, outside the picture, so that byte is
    // checked in the plane itself. Row 819 gives 65,536, which wraps to 0, and row 820 gives 80,
    // the start of row 1.
    DrawLine(128, 818, 128, 820, 0x0C);
    EXPECT_EQ(Screen().Plane(2)[818 * 80 + 16], 0x80);
    EXPECT_EQ(Screen().PixelColour(0, 0), 12);
    EXPECT_EQ(Screen().PixelColour(0, 1), 12);
    EXPECT_EQ(Screen().PixelColour(0, 2), 0);
    SetPixel(129, 819, 5);
    EXPECT_EQ(Screen().PixelColour(1, 0), 5);
}

// Nothing is clipped or tested: coordinates off the screen follow the
// linear address rule (x -1 of row 1 is the last pixel of row 0), and even
// the most extreme arguments leave the registers at rest.
TEST_F(LineDrawingTest, ArgumentsOffTheScreenFollowTheAddressRule) {
    SetPixel(-1, 1, 7);
    EXPECT_EQ(gfx_test::NonBlack(), PixelSet({{639, 0}}));
    Screen().Reset();
    // In row 2 the pixels -3 to -1 fall into byte 2 * 80 - 1 = 159, the last byte of row 1, where
    // they are 637 to 639. The span goes on with 0 to 2 in byte 160.
    DrawLine(-3, 2, 2, 2, 0x0E);
    EXPECT_EQ(gfx_test::NonBlack(),
              PixelSet({{637, 1}, {638, 1}, {639, 1}, {0, 2}, {1, 2}, {2, 2}}));
    // The ends differ by up to 65,535, more than a signed 16-bit value can hold. Only the rest
    // state is checked for these lines, not their pixels.
    const std::int16_t lo = -32768, hi = 32767;
    const std::int16_t lines[][4] = {{lo, lo, hi, hi}, {hi, lo, lo, hi},     {lo, 0, hi, 0},
                                     {0, hi, 0, lo},   {lo, lo, hi, lo + 1}, {hi, hi, lo + 1, lo}};
    for (const auto& l : lines) {
        DrawLine(l[0], l[1], l[2], l[3], kXor | 0x05);
        EXPECT_TRUE(Screen().IsAtRest());
    }
}

// The bounds are inclusive and must be given in order, left <= right and top <= bottom, or the set
// is empty. For a box one pixel wide or high, outline and fill give the same set.
PixelSet Rectangle(int left, int top, int right, int bottom, bool outline) {
    PixelSet pixels;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (!outline || x == left || x == right || y == top || y == bottom) {
                pixels.insert({x, y});
            }
        }
    }
    return pixels;
}

TEST_F(LineDrawingTest, BoxesGiveTheSamePixelsForEveryCornerOrder) {
    struct Case {
        int left, top, right, bottom;
    };
    // The last three are a single column, a single row and a single point, where opposite edges of
    // the outline coincide.
    const Case cases[] = {
        {5, 6, 30, 20}, {0, 20, 161, 52}, {9, 3, 9, 11}, {4, 8, 21, 8}, {7, 7, 7, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.left << "," << c.top << " " << c.right << "," << c.bottom);
        const int corners[4][4] = {{c.left, c.top, c.right, c.bottom},
                                   {c.right, c.top, c.left, c.bottom},
                                   {c.left, c.bottom, c.right, c.top},
                                   {c.right, c.bottom, c.left, c.top}};
        for (const auto& k : corners) {
            EXPECT_EQ(LitBy(FillBox, k[0], k[1], k[2], k[3]),
                      Rectangle(c.left, c.top, c.right, c.bottom, false));
            EXPECT_EQ(LitBy(DrawBox, k[0], k[1], k[2], k[3]),
                      Rectangle(c.left, c.top, c.right, c.bottom, true));
            EXPECT_TRUE(Screen().IsAtRest());
        }
    }
}

// Each edge is its own line, so with XOR the four corners are inverted
// twice and keep their colour, while every other outline pixel is inverted.
TEST_F(LineDrawingTest, XorBoxKeepsItsCornersAndFillInvertsOnce) {
    FillPattern(11);
    const std::vector<std::uint8_t> before = Picture();
    DrawBox(50, 40, 10, 12, kXor | 0x0F);
    const PixelSet outline = Rectangle(10, 12, 50, 40, true);
    PixelSet inverted = outline;
    for (const auto& corner : PixelSet{{10, 12}, {50, 12}, {10, 40}, {50, 40}}) {
        inverted.erase(corner);
    }
    const std::vector<std::uint8_t> boxed = Picture();
    EXPECT_EQ(Changed(before, boxed), inverted);
    for (const auto& [x, y] : inverted) EXPECT_EQ(At(boxed, x, y), At(before, x, y) ^ 15);

    // Drawing the same XOR box again restores the picture, so the fill can be compared with the
    // first copy.
    DrawBox(50, 40, 10, 12, kXor | 0x0F);
    FillBox(3, 100, 77, 60, kXor | 0x06);
    const std::vector<std::uint8_t> filled = Picture();
    EXPECT_EQ(Changed(before, filled), Rectangle(3, 60, 77, 100, false));
    for (int y = 60; y <= 100; ++y) {
        // A pixel filled twice would have its old colour again. x 3 and x 77 both lie inside a
        // byte, so partial bytes at either side are covered.
        for (int x = 3; x <= 77; ++x) ASSERT_EQ(At(filled, x, y), At(before, x, y) ^ 6);
    }
}

}  // namespace
}  // namespace icondeck
