/*
 * Checks how long Pause lasts, counted in ticks of the fake clock, and what ends it early.
 * PauseTicks turns seconds into ticks, and the values it turns into 0 make Pause wait without
 * limit. The tests poll the keyboard afterwards to see which keys the pause left there.
 */
#include "sys/pause.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.h"
#include "sys/keyboard.h"
#include "sys/keyboard_internal.h"
#include "sys/program_exit.h"

namespace icondeck {
namespace {

class PauseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        ResetKeyboard();
    }
};

TEST(PauseTicksTest, EighteenPointTwoTicksASecond) {
    // The product is rounded to the nearest tick: 3 seconds make 54.6, so 55, and 6 make 109.2, so
    // 109. Zero, negative values and those from 131072 up give 0.
    const struct {
        std::int32_t seconds;
        std::uint32_t ticks;
    } cases[] = {
        {1, 18},   {2, 36}, {3, 55}, {4, 73},     {5, 91},         {6, 109},          {8, 146},
        {10, 182}, {0, 0},  {-1, 0}, {131072, 0}, {2147483647, 0}, {131071, 2385492},
    };
    for (const auto& c : cases) EXPECT_EQ(PauseTicks(c.seconds), c.ticks) << c.seconds;
}

TEST_F(PauseTest, TwoSecondsLastThirtySixTicksFromTheNextTick) {
    Pause(2);
    EXPECT_EQ(fake::Ticks(), 1u + 36u);
    EXPECT_EQ(PollKey(), "");
}

TEST_F(PauseTest, AKeyEndsThePauseAndStaysForThePoll) {
    fake::ScheduleKeyAtTick(10, 'b', 48);
    Pause(2);
    EXPECT_EQ(fake::Ticks(), 10u);
    EXPECT_EQ(PollKey(), "b");
}

TEST_F(PauseTest, KeysAlreadyWaitingDoNotEndIt) {
    fake::QueueKey('x', 45);
    Pause(1);
    EXPECT_EQ(fake::Ticks(), 1u + 18u);
    EXPECT_EQ(PollKey(), "x");
}

TEST_F(PauseTest, WithoutLimitItWaitsForAnyKeyGoingDown) {
    for (std::int32_t seconds : {0, -5, 131072}) {
        // Also drops the key that the previous round left unread in the script.
        fake::Reset();
        fake::ScriptTimeout();
        fake::ScriptTimeout();
        fake::ScriptModifierDown();  // SHIFT alone ends it too
        fake::ScriptKey('n', 49);    // never reached
        Pause(seconds);
        EXPECT_EQ(fake::EventWaits(), 3) << seconds;
        EXPECT_EQ(PollKey(), "") << seconds;
    }
}

TEST_F(PauseTest, QuitRequestEndsTheWait) {
    fake::ScriptQuit(128 + 1);
    try {
        Pause(0);
        FAIL() << "no QuitRequest";
    } catch (const QuitRequest& request) {
        EXPECT_EQ(request.status, 129);
    }
}

}  // namespace
}  // namespace icondeck
