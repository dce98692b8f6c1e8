// The picture at sizes that are not whole multiples of 640 x 480, in the real
// window: it fills the largest 4:3 area, centred between black bars, scaled
// sharply (each pixel repeated to the next whole multiple above, then
// smoothed down), in a resized window and in full screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "gfx/palette.h"
#include "tests/support/screen_checks.h"
#include "tests/support/sharp_reference.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
// A channel may differ by this much from the definition's real numbers: the
// window mixes in steps of 1/256.
constexpr int kTolerance = 2;

// The largest 4:3 area within w x h, centred.
struct Area {
    int x, y, width, height;
};
Area LargestFourByThree(int w, int h) {
    const int step = std::min(w / 4, h / 3);
    return {(w - 4 * step) / 2, (h - 3 * step) / 2, 4 * step, 3 * step};
}

RgbImage AsRgb(const WindowPicture& picture) {
    RgbImage out{picture.width, picture.height, {}};
    for (const std::uint8_t index : picture.pixels) {
        const auto level = [](unsigned v) { return (v << 2) | (v >> 4); };
        const PaletteEntry& e = kPalette[index];
        out.pixels.push_back(level(e.red) << 16 | level(e.green) << 8 | level(e.blue));
    }
    return out;
}

// What is wrong with the window's pixels against the picture scaled sharply
// into the area of a w x h window with black around it; "" when nothing.
std::string Mismatch(const WindowPixels& shown, const RgbImage& picture, int w, int h) {
    if (shown.width != w || shown.height != h) {
        return "window " + std::to_string(shown.width) + " x " + std::to_string(shown.height);
    }
    const Area a = LargestFourByThree(w, h);
    const RgbImage expected = SharplyScaled(picture, a.width, a.height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool inside = x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
            const std::uint32_t want = inside ? expected.At(x - a.x, y - a.y) : 0;
            if (ChannelDistance(shown.At(x, y), want) > (inside ? kTolerance : 0)) {
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                       std::to_string(shown.At(x, y)) + ", not " + std::to_string(want);
            }
        }
    }
    return "";
}

// Polls until the window shows the picture sharply scaled to w x h, or the
// time is up: the last mismatch, "" when it came.
std::string WaitForSharpPicture(XvfbSession& x, const RgbImage& picture, int w, int h) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string problem = "no screenshot";
    while (std::chrono::steady_clock::now() < deadline) {
        problem = Mismatch(x.RawScreenshot(), picture, w, h);
        if (problem.empty()) return "";
        std::this_thread::sleep_for(100ms);
    }
    return problem;
}

// The page at a whole multiple, once two screenshots agree.
WindowPicture SettledPicture(XvfbSession& x) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::optional<WindowPicture> last;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            WindowPicture now = x.Screenshot();
            if (last && last->pixels == now.pixels) return now;
            last = std::move(now);
        } catch (const std::runtime_error&) {
            last.reset();  // a frame caught while it was drawn
        }
        std::this_thread::sleep_for(200ms);
    }
    throw std::runtime_error("the picture did not settle: " + x.Errors());
}

// A full first page, so that no end-of-list pause changes the picture.
void WriteIcons(const TempDir& dir) {
    for (int n = 0; n < 90; ++n) dir.Write(NumberedName('I', 1000 + n, "ICO"), MakeIcon(n));
}

TEST(WindowScaling, BetweenWholeMultiplesThePictureIsScaledSharply) {
    TempDir dir(false);
    WriteIcons(dir);
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();
    // 1280 x 1024 without a window manager: 2 x, pixel for pixel.
    const WindowPicture whole = SettledPicture(x);
    ASSERT_EQ(whole.scale, 2);
    const RgbImage picture = AsRgb(whole);
    struct Size {
        int width, height;
    };
    // Between 1 x and 2 x at 4:3; wider and taller than 4:3, with bars.
    for (const Size s : {Size{1000, 750}, Size{1100, 700}, Size{700, 900}}) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        x.ResizeWindow(s.width, s.height);
        EXPECT_EQ(WaitForSharpPicture(x, picture, s.width, s.height), "");
    }
    // Back at a whole multiple, pixel for pixel again; the conversion
    // dialog's box there, to compare with.
    x.ResizeWindow(1280, 960);
    EXPECT_TRUE(SettledPicture(x).pixels == whole.pixels);
    ASSERT_TRUE(x.SendKeys({"b"}));
    const WindowPicture dialog = SettledPicture(x);
    ASSERT_FALSE(dialog.pixels == whole.pixels);
    ASSERT_TRUE(x.SendKeys({"Return"}));  // nothing typed: the dialog ends
    EXPECT_TRUE(SettledPicture(x).pixels == whole.pixels);

    // A change of a few rows between whole multiples: only the rows it
    // reaches are drawn again, and the picture is the sharp one throughout.
    x.ResizeWindow(1000, 750);
    EXPECT_EQ(WaitForSharpPicture(x, picture, 1000, 750), "");
    ASSERT_TRUE(x.SendKeys({"b"}));
    EXPECT_EQ(WaitForSharpPicture(x, AsRgb(dialog), 1000, 750), "") << "the box drawn";
    ASSERT_TRUE(x.SendKeys({"Return"}));
    EXPECT_EQ(WaitForSharpPicture(x, picture, 1000, 750), "") << "the box removed";
    x.SendKeys({"Escape"});
    EXPECT_EQ(x.Wait(10s), std::optional<int>(0)) << x.Errors();
}

TEST(WindowScaling, FullScreenFillsTheScreensHeightAtFourByThree) {
    // A laptop's 1366 x 768: 1.6 x, 1024 x 768 between bars left and right.
    constexpr int kScreenWidth = 1366;
    constexpr int kScreenHeight = 768;
    TempDir dir(false);
    WriteIcons(dir);
    // The picture at 1 x to compare with: the window manager's frame leaves
    // no room for 2 x.
    std::optional<WindowPicture> whole;
    {
        XvfbSession x(kScreenWidth, kScreenHeight);
        x.StartWindowManager();
        x.Start({ICONDECK_BINARY, "--integer-scale"}, dir.Path());
        x.FindWindow();
        whole = SettledPicture(x);
        ASSERT_EQ(whole->scale, 1);
        x.SendKeys({"Escape"});
        ASSERT_EQ(x.Wait(10s), std::optional<int>(0)) << x.Errors();
    }
    XvfbSession x(kScreenWidth, kScreenHeight);
    x.StartWindowManager();
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();
    // The page is painted and counted: the key wait has it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!x.WindowTitle().ends_with("page 1 of 2") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(x.SendKeys({"alt+Return"}));
    EXPECT_EQ(WaitForSharpPicture(x, AsRgb(*whole), kScreenWidth, kScreenHeight), "");
    x.SendKeys({"Escape"});
    EXPECT_EQ(x.Wait(10s), std::optional<int>(0)) << x.Errors();
}

}  // namespace
}  // namespace icondeck::testing
