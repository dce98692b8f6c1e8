/*
 * Drives InputLine with scripted keys and checks both the string it returns and the picture it
 * leaves. The keys of a case are built as lists, joined with + and handed to the fake platform,
 * which delivers them in order as the input waits. The results cover the item rules (blanks,
 * quotes, refusal), the echo with its wrapping and scrolling, the cursor mark, the bell and the
 * position where the cursor ends. Rows and columns count from 1, pixels from 0.
 */
#include "sys/line_input.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "gfx/display_font.h"
#include "gfx/planar_screen.h"
#include "gfx/primitives.h"
#include "platform/fake/fake_platform.h"
#include "sys/console.h"
#include "sys/display_mode.h"
#include "sys/keyboard.h"
#include "sys/keyboard_internal.h"
#include "sys/program_exit.h"
#include "tests/sys/console_cells.h"

namespace icondeck {
namespace {

using console_test::CellColour;
using console_test::CellPixel;
using console_test::RowText;

struct Key {
    std::uint8_t character;
    std::uint8_t scan;
};
using Keys = std::vector<Key>;

// Reads the text as unsigned char so that codes from 0x80 up keep their value; the scan code is 0,
// which marks a plain character.
Keys Typed(std::string_view text) {
    Keys keys;
    for (unsigned char c : text) keys.push_back({c, 0});
    return keys;
}
// Takes the left list by value and returns it extended, so a chain of + leaves the shared key
// constants unchanged.
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Keys kEnter = {{13, 28}};
const Keys kBackspace = {{8, 14}};
const Keys kUp = {{0, 72}};
const Keys kGreyLeft = {{0xE0, 75}};
const Keys kPageDown = {{0, 81}};
const Keys kEsc = {{27, 1}};
const Keys kTab = {{9, 15}};

void Script(const Keys& keys) {
    for (const Key& k : keys) fake::ScriptKey(k.character, k.scan);
}

class LineInputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        ResetKeyboard();
        SetGraphicsMode();
        ConsoleCursor = {1, 1};
    }
};

struct ItemCase {
    const char* what;
    Keys keys;
    std::string result;
    int bells;
};

TEST_F(LineInputTest, EditingAndItemRules) {
    // Blanks around an item are dropped, but those inside quotes stay. A quote counts only as the
    // first character after the blanks, and one that is never closed runs to the end of the line,
    // so its comma and last blank belong to the item. Arrows and PAGE DOWN ring once each. The
    // literal with the dropped codes is split because "\xff8" would be read as a single hex
    // escape.
    const ItemCase cases[] = {
        {"digits with a correction", Typed("12") + kBackspace + Typed("5") + kEnter, "15", 0},
        {"ENTER at once", kEnter, "", 0},
        {"blanks only", Typed("   ") + kEnter, "", 0},
        {"blanks around", Typed("  7  ") + kEnter, "7", 0},
        {"quoted", Typed("\"7\"") + kEnter, "7", 0},
        {"quoted with blanks inside and after", Typed("  \" 7 \"  ") + kEnter, " 7 ", 0},
        {"quote never closed", Typed("\"1,2 ") + kEnter, "1,2 ", 0},
        {"quote inside an item", Typed("a\"b") + kEnter, "a\"b", 0},
        {"BACKSPACE on an empty line", kBackspace + kBackspace + Typed("3") + kEnter, "3", 0},
        {"BACKSPACE everything", Typed("ab") + kBackspace + kBackspace + kEnter, "", 0},
        {"arrow and PAGE DOWN ring", Typed("4") + kUp + kGreyLeft + kPageDown + kEnter, "4", 3},
        {"ESC and TAB do nothing", kEsc + Typed("9") + kTab + kEnter, "9", 0},
        {"other codes dropped",
         Typed("\x01\x1f\x80\xff"
               "8\x7f") +
             kEnter,
         "8\x7f", 0},
    };
    for (const auto& c : cases) {
        // Starts each case with no bells counted, no keys left over and the cursor at home, as the
        // fixture does this only once per test.
        SetUp();
        Script(c.keys);
        EXPECT_EQ(InputLine(29, 37), c.result) << c.what;
        EXPECT_EQ(fake::BellCount(), c.bells) << c.what;
        EXPECT_TRUE(fake::ScriptDone()) << c.what;
        EXPECT_TRUE(Screen().IsAtRest()) << c.what;
    }
}

TEST_F(LineInputTest, EchoShowsTheEditedTextAndTheMarkIsGoneAfterEnter) {
    Script(Typed("12") + kBackspace + Typed("5") + kEnter);
    EXPECT_EQ(InputLine(29, 37), "15");
    const auto picture = fake::CurrentPicture();
    EXPECT_EQ(RowText(picture, 29, 37, 2), "15");
    // The entry fills columns 37 and 38, so column 39 is where the mark stood last.
    EXPECT_EQ(CellColour(picture, 29, 39), 0);
    EXPECT_EQ(CellColour(picture, 29, 36), 0);
    EXPECT_EQ(ConsoleCursor.row, 29);
    EXPECT_EQ(ConsoleCursor.column, 39);
}

TEST_F(LineInputTest, CursorMarkIsAnExclusiveOrThatLeavesTheCellAsItWas) {
    // A cell of colour 4 under the cursor: the mark shows as 4 xor 15.
    FillBox(8 * 9, 16 * 4, 8 * 10 - 1, 16 * 5 - 1, 4);
    // The snapshot comes before ENTER in the script, so it shows the screen while the input still
    // waits with its mark drawn.
    fake::ScriptSnapshot();
    Script(kEnter);
    EXPECT_EQ(InputLine(5, 10), "");
    ASSERT_EQ(fake::Snapshots().size(), 1u);
    const auto& waiting = fake::Snapshots()[0];
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The mark has the shape of character 0xDC: 16 bytes a character, one for each pixel
            // row, with the leftmost pixel in the top bit. Set pixels show 4 xor 15 = 11, the
            // others stay 4.
            const bool set = DisplayFont[0xDC * 16 + y] & (0x80 >> x);
            EXPECT_EQ(CellPixel(waiting, 5, 10, x, y), set ? (4 ^ 15) : 4) << x << "," << y;
        }
    }
    EXPECT_EQ(CellColour(fake::CurrentPicture(), 5, 10), 4);
}

TEST_F(LineInputTest, RefusedEntryAsksToRedoAndTakesASecondOne) {
    // The first entry is refused for its bare comma, the second for the text after its closing
    // quote. Two refusals make four scrolls, so the first entry moves from row 29 to row 25. Each
    // new entry starts in column 1, not in column 37.
    Script(Typed("1,2") + kEnter + Typed("\"3\" 4") + kEnter + Typed("5") + kEnter);
    EXPECT_EQ(InputLine(29, 37), "5");
    const auto picture = fake::CurrentPicture();
    // Each refusal scrolls twice: the entry, "Redo from start", the next entry.
    EXPECT_EQ(RowText(picture, 25, 37, 3), "1,2");
    EXPECT_EQ(RowText(picture, 26, 1, 16), "Redo from start ");
    EXPECT_EQ(RowText(picture, 27, 1, 5), "\"3\" 4");
    EXPECT_EQ(RowText(picture, 28, 1, 16), "Redo from start ");
    EXPECT_EQ(RowText(picture, 29, 1, 2), "5 ");
}

TEST_F(LineInputTest, TheLineHoldsAtMost255Characters) {
    const std::string long_line(256, 'x');
    Script(Typed(long_line) + kEnter);
    EXPECT_EQ(InputLine(1, 1), long_line.substr(0, 255));
    // Only the 256th character is refused, with one bell.
    EXPECT_EQ(fake::BellCount(), 1);
    const auto picture = fake::CurrentPicture();
    // 255 characters from the top left corner fill three rows of 80 and leave 15 for row 4.
    EXPECT_EQ(RowText(picture, 4, 1, 16), std::string(15, 'x') + " ");
}

TEST_F(LineInputTest, TypingPastColumn80OfRow29ScrollsAndGoesOnAtColumn1) {
    FillBox(0, 0, 639, 15, 2);  // row 1 in green, to see the scroll
    // A to F take columns 75 to 80. G does not fit, so the screen moves up a row and G and H land
    // on row 29.
    Script(Typed("ABCDEFGH") + kEnter);
    EXPECT_EQ(InputLine(29, 75), "ABCDEFGH");
    const auto picture = fake::CurrentPicture();
    EXPECT_EQ(CellColour(picture, 1, 1), 0) << "row 1 scrolled away";
    EXPECT_EQ(RowText(picture, 28, 75, 6), "ABCDEF");
    EXPECT_EQ(RowText(picture, 29, 1, 3), "GH ");
}

TEST_F(LineInputTest, BackspaceCrossesToColumn80OfTheRowAbove) {
    // A and B stand in columns 79 and 80 and C on row 11. The two BACKSPACEs take away C and then
    // B, and D fills column 80 again, which leaves the cursor with its wrap pending.
    Script(Typed("ABC") + kBackspace + kBackspace + Typed("D") + kEnter);
    EXPECT_EQ(InputLine(10, 79), "AD");
    const auto picture = fake::CurrentPicture();
    EXPECT_EQ(RowText(picture, 10, 79, 2), "AD");
    EXPECT_EQ(CellColour(picture, 11, 1), 0) << "the C is wiped";
    EXPECT_EQ(ConsoleCursor.row, 10);
    EXPECT_EQ(ConsoleCursor.column, kConsoleWrapPending);
}

// A character in column 80 leaves the wrap pending: the row scrolls only when
// a further character falls beyond column 80. Meanwhile the cursor mark
// stands on the last cell, and it is gone after ENTER.
TEST_F(LineInputTest, OnlyACharacterBeyondColumn80Wraps) {
    // Columns 37 to 80 hold 44 characters. After 44 the cursor column reads 37 + 44 = 81, one past
    // the last column; after 45 it is 2, on the fresh row.
    const struct {
        const char* what;
        std::size_t length;  // typed from column 37 of row 29
        bool scrolls;
    } cases[] = {
        {"43 characters end in column 79", 43, false},
        {"44 characters fill column 80", 44, false},
        {"the 45th character falls beyond it", 45, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetGraphicsMode();
        FillBox(0, 0, 639, 15, 2);  // row 1 in green, to see a scroll
        const std::string typed(c.length, '7');
        Script(Typed(typed) + kEnter);
        EXPECT_EQ(InputLine(29, 37), typed);
        const auto picture = fake::CurrentPicture();
        EXPECT_EQ(CellColour(picture, 1, 1), c.scrolls ? 0 : 2);
        const int echo_row = c.scrolls ? 28 : 29;
        // At most 44 characters stay on the first row; a 45th is looked for on row 29 below it.
        const std::size_t on_the_row = std::min<std::size_t>(c.length, 44);
        EXPECT_EQ(RowText(picture, echo_row, 37, static_cast<int>(on_the_row)),
                  typed.substr(0, on_the_row));
        if (c.scrolls) {
            EXPECT_EQ(RowText(picture, 29, 1, 2), "7 ");
            EXPECT_EQ(ConsoleCursor.column, 2);
        } else {
            EXPECT_EQ(ConsoleCursor.column, 37 + static_cast<int>(c.length));
        }
        EXPECT_TRUE(Screen().IsAtRest());
    }
}

TEST_F(LineInputTest, PendingPauseFreezesUntilAFurtherKeyWhichIsSwallowed) {
    fake::ScriptKey('1', 2);
    fake::ScriptPauseKey();
    fake::ScriptModifierDown();  // SHIFT does not end the freeze
    fake::ScriptKey(0, 82);      // nor INSERT
    fake::ScriptKey('2', 3);     // ends it and is swallowed
    Script(Typed("3") + kEnter);
    EXPECT_EQ(InputLine(29, 37), "13");
    EXPECT_TRUE(fake::ScriptDone());
}

TEST_F(LineInputTest, QuitRequestEndsTheInputAndRemovesTheMark) {
    Script(Typed("7"));
    fake::ScriptQuit(0);
    try {
        InputLine(29, 37);
        FAIL() << "no QuitRequest";
    } catch (const QuitRequest& request) {
        EXPECT_EQ(request.status, 0);
    }
    const auto picture = fake::CurrentPicture();
    EXPECT_EQ(RowText(picture, 29, 37, 1), "7");
    // The mark stood just after the 7 when the request came, and it must be wiped although no
    // ENTER was typed.
    EXPECT_EQ(CellColour(picture, 29, 38), 0);
}

}  // namespace
}  // namespace icondeck
