// The real program against a hostile process setting: standard error closed
// or a broken pipe, the display lost under it, no sound card. Each ends the
// way the program's own ends do: a report with its prompt and status, or the
// hang-up end with the scratch file removed, and no library noise.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kBaxFileBytes = 671;
constexpr int kConsoleAttr = 0x000F;  // white on black

// True when some text row of the picture shows the text at column 1 in the
// console's colours.
bool ShowsConsoleLine(const WindowPicture& shown, const std::string& text) {
    const Picture picture(shown.pixels.begin(), shown.pixels.end());
    for (int row = 1; row <= 30; ++row) {
        if (TextDiff(picture, row, 1, text, kConsoleAttr).empty()) return true;
    }
    return false;
}

constexpr int kSampleCount = 3;

// Starts the program on a few sample icons and waits until its first listing
// has begun (the record file is there); false when it never does.
bool StartOnSamples(XvfbSession& x, const TempDir& dir, const std::vector<std::string>& env = {}) {
    int copied = 0;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(ICONDECK_SOURCE_DIR) / "samples")) {
        if (copied++ == kSampleCount) break;
        std::filesystem::copy_file(entry.path(), dir.Path() / entry.path().filename());
    }
    x.Start({ICONDECK_BINARY}, dir.Path(), env);
    x.FindWindow();
    return AppearsWithin(dir.Path() / "TEMP.VLT", 10s);
}

struct StreamCase {
    const char* what;
    ErrorStream errors;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.what;
}

class BrokenStderr : public ::testing::TestWithParam<StreamCase> {};

TEST_P(BrokenStderr, ReportStillReachesTheScreenAndEndsWith255) {
    // A .BAX of the admissible length that is no memory image: the .BAX
    // view reports error 54 as soon as it paints it. No icons, so the first
    // listing ends at once and X starts the .BAX view.
    TempDir dir(false);
    dir.Write("BROKEN.BAX", std::string(kBaxFileBytes, 'x'));
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path(), {}, GetParam().errors);
    x.FindWindow();
    // Nothing to show, and stderr no terminal: a message window says so,
    // and is closed first.
    ASSERT_TRUE(x.CloseMessageWindow());
    ASSERT_TRUE(x.SendKeys({"x"}));

    // The report is on the screen and the prompt waits for its key: the
    // program neither died of the write nor hangs in the display stream.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool prompt_shown = false;
    while (!prompt_shown && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(x.Wait(100ms), std::nullopt) << "ended before the prompt";
        prompt_shown = ShowsConsoleLine(x.Screenshot(), "Hit any key to return to system");
    }
    ASSERT_TRUE(prompt_shown);
    EXPECT_TRUE(ShowsConsoleLine(x.Screenshot(), "Error 54 occurred in module ICONDECK at"));
    // The prompt discards what is typed in its first short moment, which
    // the screenshot can catch, so the key is sent until it is taken.
    EXPECT_EQ(x.SendKeyUntilEnd("space"), std::optional<int>(255));
    EXPECT_TRUE(dir.Exists("TEMP.VLT"));  // an error report leaves it
}

INSTANTIATE_TEST_SUITE_P(Streams, BrokenStderr,
                         ::testing::Values(StreamCase{"Closed", ErrorStream::Closed},
                                           StreamCase{"BrokenPipe", ErrorStream::BrokenPipe}),
                         [](const auto& info) { return std::string(info.param.what); });

enum class Loss { ServerKilled, WindowKilled };

const char* NameOf(Loss loss) {
    return loss == Loss::ServerKilled ? "ServerKilled" : "WindowKilled";
}

void PrintTo(Loss loss, std::ostream* out) {
    *out << NameOf(loss);
}

class LostDisplay : public ::testing::TestWithParam<Loss> {};

TEST_P(LostDisplay, EndsAsAHangUpWithTheRecordFileRemoved) {
    TempDir dir(false);
    XvfbSession x;
    ASSERT_TRUE(StartOnSamples(x, dir));
    std::this_thread::sleep_for(300ms);  // into the key wait
    if (GetParam() == Loss::ServerKilled) {
        x.KillServer();
    } else {
        x.KillWindow();
    }
    EXPECT_EQ(x.Wait(10s), std::optional<int>(129));
    EXPECT_EQ(x.Errors(), "icondeck: lost the connection to the display\n");
    EXPECT_FALSE(dir.Exists("TEMP.VLT"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              kSampleCount);
}

INSTANTIATE_TEST_SUITE_P(Display, LostDisplay,
                         ::testing::Values(Loss::ServerKilled, Loss::WindowKilled),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

TEST(ForeignClient, MessageNamingAWindowThatIsGoneDoesNotEndTheProgram) {
    // A drag-and-drop position names the source window the answer goes to;
    // one that does not exist makes the answer fail with BadWindow, which
    // Xlib's default handler turns into a message and exit status 1.
    TempDir dir(false);
    XvfbSession x;
    ASSERT_TRUE(StartOnSamples(x, dir));
    constexpr char kNoSuchWindow[] = "0x3fffff0";
    x.SendClientMessage("XdndEnter", {kNoSuchWindow, "0x5000000", "0", "0", "0"});
    x.SendClientMessage("XdndPosition", {kNoSuchWindow, "0", "0", "0", "XdndActionCopy"});
    EXPECT_EQ(x.Wait(1s), std::nullopt) << x.Errors();
    EXPECT_EQ(x.SendKeyUntilEnd("Escape"), std::optional<int>(0));
    EXPECT_EQ(x.Errors(), "");
    EXPECT_FALSE(dir.Exists("TEMP.VLT"));
}

TEST(Bell, WithoutASoundCardIsSilentOnTheTerminal) {
    // ALSA looking for a card that is not there complains on stderr, line
    // after line, unless the program keeps it off the terminal.
    TempDir dir(false);
    XvfbSession x;
    ASSERT_TRUE(
        StartOnSamples(x, dir, {"SDL_AUDIODRIVER=alsa", "ALSA_CARD=icondeck-no-such-card"}));
    // An arrow key in the conversion dialog's input sounds the bell; an
    // empty entry leaves the dialog.
    ASSERT_TRUE(x.SendKeys({"b", "Up", "Up", "Return"}));
    EXPECT_EQ(x.SendKeyUntilEnd("Escape"), std::optional<int>(0));
    EXPECT_EQ(x.Errors(), "");
}

}  // namespace
}  // namespace icondeck::testing
