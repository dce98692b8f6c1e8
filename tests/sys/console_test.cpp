/*
 * Checks the text console by reading back the picture it draws: which characters stand in a row,
 * what colour a cell has and where the cursor ends. Each test starts in graphics mode with the
 * cursor at row 1, column 1. Most paint the rows in known colours first, so that untouched, moved
 * and blanked rows can be told apart. Rows and columns count from 1.
 */
#include "sys/console.h"

#include <gtest/gtest.h>

#include <string>

#include "gfx/planar_screen.h"
#include "gfx/primitives.h"
#include "platform/fake/fake_platform.h"
#include "sys/display_mode.h"
#include "tests/sys/console_cells.h"

namespace icondeck {
namespace {

using console_test::CellColour;
using console_test::RowText;

class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        SetGraphicsMode();
        ConsoleCursor = {1, 1};
    }
    // Every text row r in a colour of its own (none black): (r * 7) % 15 + 1.
    static int RowColour(int row) { return (row * 7) % 15 + 1; }
    // Box corners are inclusive: row 1 fills y 0 to 15, row 30 y 464 to 479. Neighbouring rows
    // differ, as 8, 15 and 7 for rows 1 to 3.
    static void PaintRows() {
        for (int row = 1; row <= 30; ++row) {
            FillBox(0, static_cast<std::int16_t>((row - 1) * 16), 639,
                    static_cast<std::int16_t>(row * 16 - 1),
                    static_cast<DrawColour>(RowColour(row)));
        }
    }
};

TEST_F(ConsoleTest, WritesWhiteOnBlackAndWrapsAfterColumn80) {
    PaintRows();
    ConsoleCursor = {3, 75};
    // Six letters fill columns 75 to 80 and two go to row 4, so the cursor stops in column 3.
    ConsoleWrite("ABCDEFGH");
    const auto picture = fake::CurrentPicture();
    EXPECT_EQ(RowText(picture, 3, 75, 6), "ABCDEF");
    EXPECT_EQ(RowText(picture, 4, 1, 2), "GH");
    EXPECT_EQ(CellColour(picture, 4, 3), RowColour(4)) << "nothing painted past the text";
    EXPECT_EQ(ConsoleCursor.row, 4);
    EXPECT_EQ(ConsoleCursor.column, 3);
    EXPECT_TRUE(Screen().IsAtRest());
}

// A text that ends in column 80 leaves the wrap pending, so the new line
// that follows it is the only one: no empty row between.
TEST_F(ConsoleTest, TextEndingInColumn80AndANewLineStartOneRow) {
    PaintRows();
    ConsoleCursor = {3, 75};
    ConsoleWrite("ABCDEF");
    EXPECT_EQ(ConsoleCursor.row, 3);
    EXPECT_EQ(ConsoleCursor.column, kConsoleWrapPending);
    EXPECT_EQ(CellColour(fake::CurrentPicture(), 4, 1), RowColour(4)) << "row 4 untouched";
    ConsoleNewLine();
    ConsoleWrite("G");
    EXPECT_EQ(RowText(fake::CurrentPicture(), 4, 1, 1), "G");
    EXPECT_EQ(ConsoleCursor.row, 4);
    EXPECT_EQ(ConsoleCursor.column, 2);
}

TEST_F(ConsoleTest, ScrollMovesRowsOneTo29UpAndBlanksRow29) {
    PaintRows();
    ConsoleScroll();
    const auto picture = fake::CurrentPicture();
    for (int row = 1; row <= 28; ++row) {
        EXPECT_EQ(CellColour(picture, row, 1), RowColour(row + 1)) << row;
        EXPECT_EQ(CellColour(picture, row, 80), RowColour(row + 1)) << row;
    }
    // 0 is black, which no painted row has, so the row was blanked and not merely left as it was.
    EXPECT_EQ(CellColour(picture, 29, 40), 0);
    EXPECT_EQ(CellColour(picture, 30, 40), RowColour(30)) << "row 30 never scrolls";
    EXPECT_TRUE(Screen().IsAtRest());
}

TEST_F(ConsoleTest, NewLineScrollsFromRow29And30) {
    struct Case {
        std::int16_t row;
        std::int16_t new_row;
        bool scrolls;
    };
    for (const Case c :
         {Case{1, 2, false}, Case{28, 29, false}, Case{29, 29, true}, Case{30, 29, true}}) {
        SetUp();
        PaintRows();
        ConsoleCursor = {c.row, 17};
        ConsoleNewLine();
        EXPECT_EQ(ConsoleCursor.row, c.new_row) << c.row;
        EXPECT_EQ(ConsoleCursor.column, 1) << c.row;
        // The top row shows whether a scroll took place: it keeps 8 without one and takes row 2's
        // 15 with one.
        const int top = CellColour(fake::CurrentPicture(), 1, 1);
        EXPECT_EQ(top, RowColour(c.scrolls ? 2 : 1)) << c.row;
    }
}

TEST_F(ConsoleTest, WrapOnTheBottomRowScrollsTheTextAlong) {
    ConsoleCursor = {29, 78};
    // W, X and Y fill row 29; Z needs a new row, so the scroll lifts them to row 28 first.
    ConsoleWrite("WXYZ");
    const auto picture = fake::CurrentPicture();
    EXPECT_EQ(RowText(picture, 28, 78, 3), "WXY");
    EXPECT_EQ(RowText(picture, 29, 1, 1), "Z");
    EXPECT_EQ(ConsoleCursor.row, 29);
    EXPECT_EQ(ConsoleCursor.column, 2);
}

}  // namespace
}  // namespace icondeck
