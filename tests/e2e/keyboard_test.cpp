// The real window's keyboard: keys typed with xdotool reach the key probe as
// BIOS reports, one per key press; CTRL+BREAK and PAUSE are held back; the
// window shows the palette; signals end the program with 128 + n.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class KeyProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        x_.Start({ICONDECK_KEY_PROBE}, dir_.Path());
        ASSERT_TRUE(WaitForLines(1)) << x_.Errors();
        x_.FindWindow();
    }

    // The probe's lines after "ready", once at least `count` lines are there
    // (or after 10 s, whatever there is).
    bool WaitForLines(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Lines(x_.Output()).size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }
    std::vector<std::string> Reports() {
        std::vector<std::string> lines = Lines(x_.Output());
        if (!lines.empty()) lines.erase(lines.begin());  // "ready"
        return lines;
    }

    testing::TempDir dir_{false};
    testing::XvfbSession x_;
};

struct KeyCase {
    const char* key;       // xdotool name
    const char* expected;  // "character scan", or "" for no report
};

TEST_F(KeyProbeTest, KeysBecomeBiosReports) {
    const KeyCase cases[] = {
        {"Page_Down", "0 81"}, {"F1", "0 59"},       {"Escape", "27 1"},  {"b", "98 48"},
        {"Shift_L", ""},       {"shift+b", "66 48"}, {"Return", "13 28"}, {"KP_Enter", "13 28"},
        {"BackSpace", "8 14"}, {"Tab", "9 15"},      {"ctrl+a", "1 30"},  {"ctrl+z", "26 44"},
        {"Control_L", ""},     {"Alt_L", ""},        {"Left", "0 75"},    {"Right", "0 77"},
        {"Up", "0 72"},        {"Down", "0 80"},     {"Home", "0 71"},    {"End", "0 79"},
        {"Prior", "0 73"},     {"Insert", "0 82"},   {"Delete", "0 83"},  {"F10", "0 68"},
        {"F11", "0 133"},      {"F12", "0 134"},     {"space", "32 57"},  {"1", "49 2"},
        {"x", "120 45"},       {"KP_Down", "0 80"},  {"Pause", "pause"},  {"ctrl+Pause", "break"},
        {"alt+Return", ""},
    };
    std::vector<std::string> keys;
    std::vector<std::string> expected;
    for (const KeyCase& c : cases) {
        keys.push_back(c.key);
        if (*c.expected != '\0') expected.push_back(c.expected);
    }
    // A last key shows that everything before it has been taken in.
    keys.push_back("Escape");
    expected.push_back("27 1");

    ASSERT_TRUE(x_.SendKeys(keys));
    WaitForLines(expected.size() + 1);
    EXPECT_EQ(Reports(), expected);
}

TEST_F(KeyProbeTest, HeldKeyRepeatsAsReports) {
    // Text keys and table keys alike: every repeat is one report, and the
    // text input of a repeat never doubles it.
    for (const KeyCase& c : {KeyCase{"a", "97 30"}, KeyCase{"Down", "0 80"}}) {
        const std::size_t before = Reports().size();
        x_.HoldKey(c.key, 1500ms);
        ASSERT_TRUE(x_.SendKeys({"Escape"}));
        WaitForLines(1 + before + 5 + 1);  // "ready", the repeats, ESC
        std::vector<std::string> reports = Reports();
        reports.erase(reports.begin(), reports.begin() + static_cast<std::ptrdiff_t>(before));
        ASSERT_GE(reports.size(), 3u) << c.key;
        EXPECT_EQ(reports.back(), "27 1");
        reports.pop_back();
        EXPECT_EQ(reports, std::vector<std::string>(reports.size(), c.expected)) << c.key;
        // 1.5 s of repeat at the server's rate gives far more than a few.
        EXPECT_GE(reports.size(), 5u) << c.key;
    }
}

TEST_F(KeyProbeTest, WindowShowsEveryPaletteColour) {
    // The probe paints colour i into x 40i..40i+39 on every row.
    testing::WindowPicture picture;
    bool matches = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!matches && std::chrono::steady_clock::now() < deadline) {
        picture = x_.Screenshot();
        matches = true;
        for (int y = 0; y < picture.height && matches; ++y) {
            for (int x = 0; x < picture.width && matches; ++x) {
                matches = picture.At(x, y) == x / 40;
            }
        }
        if (!matches) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(matches);
    EXPECT_GE(picture.scale, 1);
}

TEST_F(KeyProbeTest, EscapeThreeTimesEndsWithItsStatus) {
    x_.SendKeys({"Escape", "Escape", "Escape"});  // may fail on the last release
    EXPECT_EQ(x_.Wait(10s), 3);
}

class SignalTest : public KeyProbeTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, SignalEndsWithItsNumberPlus128) {
    // The probe sees the request and ends by itself (a process killed by the
    // signal would give the same status, but no line).
    kill(x_.ProgramPid(), GetParam());
    EXPECT_EQ(x_.Wait(10s), 128 + GetParam());
    EXPECT_EQ(Reports(), std::vector<std::string>{"quit " + std::to_string(128 + GetParam())});
}

INSTANTIATE_TEST_SUITE_P(EndSignals, SignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace
}  // namespace icondeck
