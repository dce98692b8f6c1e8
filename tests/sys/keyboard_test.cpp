/*
 * Checks what PollKey makes of key reports and when it answers at once, sleeps or throws. Keys
 * given to QueueKey are already there at the next poll, while scripted events arrive one after
 * another as the keyboard code waits. Both the fake platform and the keyboard hold state between
 * calls, so both are reset before a test.
 */
#include "sys/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_platform.h"
#include "sys/keyboard_internal.h"
#include "sys/program_exit.h"

namespace icondeck {
namespace {

class KeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::Reset();
        ResetKeyboard();
    }
};

// Gives a NUL followed by the scan code. The braces keep that NUL: a plain literal starting with
// one would make an empty string.
std::string Extended(int scan) {
    return std::string{'\0', static_cast<char>(scan)};
}

struct ReportCase {
    const char* key;
    std::uint8_t character;
    std::uint8_t scan;
    std::string code;
};

TEST_F(KeyboardTest, ReportsBecomeKeyCodes) {
    // With scan code 81, the character 0xE0 is only a prefix and the code becomes NUL, 81. With
    // scan code 0 it is the key's own character and comes back as one byte.
    const ReportCase cases[] = {
        {"PAGE DOWN", 0, 81, Extended(81)},
        {"grey PAGE DOWN", 0xE0, 81, Extended(81)},
        {"F1", 0, 59, Extended(59)},
        {"F12", 0, 134, Extended(134)},
        {"0xF0 report", 0xF0, 72, Extended(72)},
        {"b", 'b', 48, "b"},
        {"ESC", 27, 1, "\x1b"},
        {"ENTER", 13, 28, "\r"},
        {"grey-key character alone", 0xE0, 0, "\xE0"},
        {"ALT+keypad 240", 0xF0, 0, "\xF0"},
    };
    for (const auto& c : cases) {
        fake::QueueKey(c.character, c.scan);
        EXPECT_EQ(PollKey(), c.code) << c.key;
    }
}

TEST_F(KeyboardTest, TypedAheadKeysComeBackInOrderOnePerCall) {
    EXPECT_EQ(PollKey(), "");
    EXPECT_EQ(fake::EventWaits(), 0) << "a first empty poll answers at once";
    fake::QueueKey('1', 2);
    fake::QueueKey(0, 81);
    fake::QueueKey('x', 45);
    EXPECT_EQ(PollKey(), "1");
    EXPECT_EQ(PollKey(), Extended(81));
    EXPECT_EQ(PollKey(), "x");
    EXPECT_EQ(PollKey(), "");
}

TEST_F(KeyboardTest, ModifierAloneGivesNothing) {
    fake::ScriptModifierDown();
    fake::ScriptKey('b', 48);
    std::string key;
    while (key.empty()) key = PollKey();
    EXPECT_EQ(key, "b") << "SHIFT alone must not produce a key code";
}

TEST_F(KeyboardTest, AnIdlePollingLoopSleepsInsteadOfSpinning) {
    constexpr int kPolls = 200;
    for (int i = 0; i < kPolls; ++i) fake::ScriptTimeout();
    fake::ScriptKey('q', 16);
    int polls = 0;
    std::string key;
    while (key.empty()) {
        key = PollKey();
        ++polls;
    }
    EXPECT_EQ(key, "q");
    EXPECT_TRUE(fake::ScriptDone());
    // Every poll beyond the first few slept once; the key came back from
    // the poll whose sleep it ended.
    EXPECT_GE(fake::EventWaits(), polls - 4);
    // Allows one poll for each of the 200 timeouts plus the same slack of 4, so a loop that spins
    // fails here.
    EXPECT_LE(polls, kPolls + 4);
}

TEST_F(KeyboardTest, QuitRequestIsRaisedFromThePoll) {
    for (int status : {0, 128 + 15}) {
        fake::Reset();
        ResetKeyboard();
        fake::ScriptQuit(status);
        try {
            // A first empty poll does not wait, so the scripted request may arrive only in a later
            // one.
            for (int i = 0; i < 10; ++i) PollKey();
            ADD_FAILURE() << "no QuitRequest for status " << status;
        } catch (const QuitRequest& request) {
            EXPECT_EQ(request.status, status);
        }
    }
}

}  // namespace
}  // namespace icondeck
