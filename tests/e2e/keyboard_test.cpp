// The real window: keys typed with xdotool reach the key probe as BIOS
// reports, one per key press, into a buffer of 15; CTRL+BREAK and PAUSE are
// held back; the bell sounds; the window shows the palette at a whole-number
// scale; signals end the program with 128 + n.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/paint_watch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

extern char** environ;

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
    void SetUp() override { StartProbe({}); }

    void StartProbe(const std::vector<std::string>& env,
                    const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv{ICONDECK_KEY_PROBE};
        argv.insert(argv.end(), options.begin(), options.end());
        x_.Start(argv, dir_.Path(), env);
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
        {"F11", "0 133"},      {"F12", ""},          {"space", "32 57"},  {"1", "49 2"},
        {"x", "120 45"},       {"KP_Down", "0 80"},  {"Pause", "pause"},  {"ctrl+Pause", "break"},
        {"Break", "break"},    {"alt+Return", ""},
    };
    // F12 and ALT+ENTER are the window's own keys (screenshot, full screen):
    // they never become reports.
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

TEST_F(KeyProbeTest, WindowShowsEveryPaletteColourAtWholeNumberScale) {
    // The probe paints colour i into x 40i..40i+39 on every row. With
    // --integer-scale the window starts at the largest scale that fits
    // 1280 x 1024 and keeps a whole-number scale, centred between black
    // bars, when resized.
    StartProbe({}, {"--integer-scale"});
    struct SizeCase {
        int width, height;  // 0: as opened
        int scale;
    };
    for (const SizeCase& c : {SizeCase{0, 0, 2}, SizeCase{1000, 700, 1}, SizeCase{1280, 1000, 2},
                              SizeCase{700, 1000, 1}}) {
        if (c.width != 0) x_.ResizeWindow(c.width, c.height);
        testing::WindowPicture picture;
        std::string problem;
        bool matches = false;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!matches && std::chrono::steady_clock::now() < deadline) {
            // A frame caught in the middle of a resize may break the rules.
            try {
                picture = x_.Screenshot();
                problem.clear();
            } catch (const std::runtime_error& e) {
                problem = e.what();
                std::this_thread::sleep_for(50ms);
                continue;
            }
            matches = picture.scale == c.scale;
            for (int y = 0; y < picture.height && matches; ++y) {
                for (int x = 0; x < picture.width && matches; ++x) {
                    matches = picture.At(x, y) == x / 40;
                }
            }
            if (!matches) std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(matches) << c.width << " x " << c.height << ": scale " << picture.scale << " "
                             << problem;
    }
}

// Without a window manager nobody hands the keyboard back once another
// window that had it has closed; the window takes it back itself when the
// pointer enters it, or moves over it if it was there already.
TEST_F(KeyProbeTest, WithoutAWindowManagerTheWindowTakesTheKeyboardBack) {
    // The window is 1280 x 960 at the top left of the 1280 x 1024 screen.
    const auto keyboard_back = [this] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (x_.KeyboardHasNoWindow() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        return !x_.KeyboardHasNoWindow();
    };
    x_.MovePointer(640, 1000);  // below the window
    x_.OpenAndCloseAnotherWindow();
    ASSERT_TRUE(x_.KeyboardHasNoWindow());
    ASSERT_TRUE(x_.TypeKeys({"a"}));  // lost: no window has the keyboard
    x_.MovePointer(640, 480);         // into the window
    ASSERT_TRUE(keyboard_back()) << "entering the window";
    ASSERT_TRUE(x_.TypeKeys({"b"}));

    x_.OpenAndCloseAnotherWindow();  // the pointer stays over the window
    ASSERT_TRUE(x_.KeyboardHasNoWindow());
    x_.MovePointer(700, 500);
    ASSERT_TRUE(keyboard_back()) << "moving over the window";
    ASSERT_TRUE(x_.TypeKeys({"c"}));
    WaitForLines(1 + 2);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"98 48", "99 46"}));
}

TEST_F(KeyProbeTest, EveryKeyGoingDownCounts) {
    // SHIFT, CTRL and ALT alone (3), "a" (1), PAUSE (1), CTRL+BREAK (2),
    // ALT+ENTER, which belongs to the window: ALT counts, ENTER does not (1),
    // then CTRL+D (2) asks for the count: 10.
    ASSERT_TRUE(x_.SendKeys(
        {"Shift_L", "Control_L", "Alt_L", "a", "Pause", "ctrl+Pause", "alt+Return", "ctrl+d"}));
    WaitForLines(5);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"97 30", "pause", "break", "4 32", "downs 10"}));
}

// The number after a word in a probe line such as "ticks 42".
long long NumberIn(const std::string& line) {
    return std::stoll(line.substr(line.find(' ') + 1));
}

TEST_F(KeyProbeTest, TimerTicksAt18Point2PerSecond) {
    ASSERT_TRUE(x_.SendKeys({"ctrl+t"}));
    std::this_thread::sleep_for(1100ms);
    ASSERT_TRUE(x_.SendKeys({"ctrl+t"}));
    WaitForLines(1 + 4);
    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 4u);
    // 1.1 s are 20 ticks; the keys' delivery may add a little.
    const long long ticks = NumberIn(reports[3]) - NumberIn(reports[1]);
    EXPECT_GE(ticks, 19);
    EXPECT_LE(ticks, 30);
}

TEST_F(KeyProbeTest, LongWorkIsShownEvery50Ms) {
    // The frames as the X server sees them drawn on the window.
    testing::PaintWatch paints(x_.Display(), x_.FindWindow());
    std::this_thread::sleep_for(200ms);
    const std::size_t before = paints.Count();
    ASSERT_TRUE(x_.SendKeys({"ctrl+r"}));
    WaitForLines(1 + 2);
    ASSERT_EQ(Reports().back(), "worked");
    // Half a second of work at one frame per 50 ms is 10 frames; never more
    // than the display's refresh (60 Hz here) allows.
    const std::size_t during = paints.Count() - before;
    EXPECT_GE(during, 7u);
    EXPECT_LE(during, 32u);
}

TEST_F(KeyProbeTest, ChangeOfAFewRowsIsShownAndTheRestStays) {
    ASSERT_TRUE(x_.SendKeys({"ctrl+w"}));
    WaitForLines(2);
    const auto expected = [](int x, int y) {
        const bool square = x >= 100 && x <= 109 && y >= 100 && y <= 109;
        return square ? 15 : x / 40;
    };
    bool matches = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!matches && std::chrono::steady_clock::now() < deadline) {
        const testing::WindowPicture picture = x_.Screenshot();
        matches = true;
        for (int y = 0; y < picture.height && matches; ++y) {
            for (int x = 0; x < picture.width && matches; ++x) {
                matches = picture.At(x, y) == expected(x, y);
            }
        }
        if (!matches) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(matches);
}

TEST_F(KeyProbeTest, CloseButtonEndsWithStatusZero) {
    x_.PressCloseButton();
    EXPECT_EQ(x_.Wait(10s), 0) << x_.Errors();
    EXPECT_EQ(Reports(), std::vector<std::string>{"quit 0"});
}

TEST_F(KeyProbeTest, EscapeThreeTimesEndsWithItsStatus) {
    x_.SendKeys({"Escape", "Escape", "Escape"});  // may fail on the last release
    EXPECT_EQ(x_.Wait(10s), 3) << x_.Errors();
}

std::vector<std::int16_t> Samples(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST_F(KeyProbeTest, FullBufferDropsKeysWithOneBell) {
    // SDL's disk driver writes what the device plays into a file.
    const auto sound_file = x_.WorkDir() / "bell.raw";
    StartProbe({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound_file.string()});
    // While the probe looks away, 20 keys arrive; 15 fit in the buffer.
    std::vector<std::string> keys{"ctrl+s"};
    keys.insert(keys.end(), 20, "a");
    ASSERT_TRUE(x_.SendKeys(keys));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(x_.SendKeys({"Escape"}));
    WaitForLines(1 + 1 + 15 + 1);
    std::vector<std::string> expected{"19 31"};
    expected.insert(expected.end(), 15, "97 30");
    expected.push_back("27 1");
    EXPECT_EQ(Reports(), expected);

    // Five dropped keys ring while the first tone sounds: one tone of 0.1 s
    // at 800 Hz, a square wave, so about 4410 loud samples at 44.1 kHz with a
    // sign change every 27.5 samples.
    std::vector<std::int16_t> samples;
    int loud = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (loud < 4400 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        samples = Samples(sound_file);
        loud = static_cast<int>(
            std::count_if(samples.begin(), samples.end(), [](std::int16_t v) { return v != 0; }));
    }
    std::this_thread::sleep_for(300ms);
    samples = Samples(sound_file);
    int changes = 0;
    loud = 0;
    std::int16_t previous = 0;
    for (std::int16_t v : samples) {
        if (v == 0) continue;
        ++loud;
        if (previous != 0 && (v > 0) != (previous > 0)) ++changes;
        previous = v;
    }
    EXPECT_NEAR(loud, 4410, 100);
    EXPECT_NEAR(changes, 160, 4);
}

TEST_F(KeyProbeTest, BellWithoutAudioDeviceIsSilent) {
    StartProbe({"SDL_AUDIODRIVER=no-such-driver"});
    ASSERT_TRUE(x_.SendKeys({"ctrl+g", "ctrl+g", "Escape"}));
    WaitForLines(4);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"7 34", "7 34", "27 1"}));
}

// Runs a program in dir to its end with no display named in its
// environment, and no X server started for it: its exit status (128 + n
// after signal n, -1 when it still ran after 10 s and was killed).
int RunWithoutDisplay(const std::string& program, const std::filesystem::path& dir) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=")) {
            entries.emplace_back(entry);
        }
    }
    entries.insert(entries.end(), {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy"});
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    int wait_status = 0;
    while (waitpid(pid, &wait_status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wait_status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return WEXITSTATUS(wait_status);
}

TEST(NoDisplay, WindowThatCannotOpenEndsTheProgram) {
    // Without a display SDL would fall back to a window that is never shown.
    // The probe says so and ends with 5; the program reports run-time error
    // 5 and ends with 255.
    struct Case {
        const char* program;
        int status;
    };
    testing::TempDir dir(false);
    for (const Case& c : {Case{ICONDECK_KEY_PROBE, 5}, Case{ICONDECK_BINARY, 255}}) {
        EXPECT_EQ(RunWithoutDisplay(c.program, dir.Path()), c.status) << c.program;
    }
}

class SignalTest : public KeyProbeTest, public ::testing::WithParamInterface<int> {};

TEST_P(SignalTest, SignalEndsWithItsNumberPlus128) {
    // The probe sees the request and ends by itself (a process killed by the
    // signal would give the same status, but no line).
    kill(x_.ProgramPid(), GetParam());
    EXPECT_EQ(x_.Wait(10s), 128 + GetParam()) << x_.Errors();
    EXPECT_EQ(Reports(), std::vector<std::string>{"quit " + std::to_string(128 + GetParam())});
}

INSTANTIATE_TEST_SUITE_P(EndSignals, SignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace
}  // namespace icondeck
