/*
 * Checks the switches between text and graphics mode through the fake platform's window, the
 * screen's registers and its pixels. The mode outlives a single call, so each test is followed by
 * a return to text mode.
 */
#include "sys/display_mode.h"

#include <gtest/gtest.h>

#include "gfx/display_font.h"
#include "gfx/planar_screen.h"
#include "gfx/primitives.h"
#include "platform/fake/fake_platform.h"
#include "sys/run_time_error.h"
#include "tests/gfx/gfx_test_support.h"

namespace icondeck {
namespace {

class DisplayModeTest : public ::testing::Test {
  protected:
    void SetUp() override { fake::Reset(); }
    void TearDown() override {
        SetTextMode();
        fake::Reset();
    }
};

TEST_F(DisplayModeTest, GraphicsModeStartsBlackAtRestAndShown) {
    SetGraphicsMode();
    gfx_test::FillPattern(2);
    // Leaves the bit mask letting through one bit in eight. The second mode switch must reset it,
    // or the pattern would not be fully cleared.
    Screen().SetGraphics(PlanarScreen::kBitMask, 0x01);
    SetGraphicsMode();
    EXPECT_TRUE(gfx_test::NonBlack().empty());
    EXPECT_TRUE(Screen().IsAtRest());
    EXPECT_TRUE(fake::WindowOpen());
    EXPECT_TRUE(InGraphicsMode());

    SetTextMode();
    EXPECT_FALSE(fake::WindowOpen());
    EXPECT_FALSE(InGraphicsMode());
}

TEST_F(DisplayModeTest, NoWindowIsRunTimeErrorFive) {
    fake::SetWindowAvailable(false);
    try {
        SetGraphicsMode();
        FAIL() << "the mode switch succeeded without a window";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.Number(), 5);
    }
    EXPECT_FALSE(InGraphicsMode());
}

TEST_F(DisplayModeTest, ClearScreenBlanksOnlyInGraphicsMode) {
    SetGraphicsMode();
    gfx_test::FillPattern(9);
    ClearScreen();
    EXPECT_TRUE(gfx_test::NonBlack().empty());
    EXPECT_TRUE(Screen().IsAtRest());

    SetTextMode();
    // The line is longer in x than in y, so it sets one pixel in each of the 640 columns; all must
    // survive ClearScreen in text mode.
    DrawLine(0, 0, 639, 479, 7);
    ClearScreen();
    EXPECT_EQ(gfx_test::NonBlack().size(), 640u);
}

}  // namespace
}  // namespace icondeck
