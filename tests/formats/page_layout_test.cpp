// Which cell of the page grid a pixel belongs to, as a pointer finds it.
#include "formats/page_layout.h"

#include <gtest/gtest.h>

namespace icondeck {
namespace {

TEST(PageLayout, CellNumberAtCoversEachCellsImageAndLabelsAndNothingElse) {
    const struct {
        int x, y;
        int cell;
    } cases[] = {
        {16, 33, 1},     // the first image's top-left pixel
        {47, 64, 1},     // its bottom-right pixel
        {0, 32, 1},      // the top of its number label, at the left edge
        {63, 79, 1},     // the bottom of its name label's row
        {64, 32, 2},     // the next column
        {0, 80, 11},     // the next row
        {600, 380, 80},  // the last image
        {639, 415, 80},  // the grid's last line that a cell owns
        {0, 31, 0},      // above the first row
        {300, 20, 0},    // the grid's top line
        {300, 416, 0},   // the grid's bottom line
        {300, 450, 0},   // the footer
        {300, 5, 0},     // the title bar
        {640, 100, 0},   // right of the screen
        {-1, 100, 0},    // left of it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(CellNumberAt(c.x, c.y), c.cell);
    }
}

}  // namespace
}  // namespace icondeck
