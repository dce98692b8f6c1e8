// The real program under a real window manager (openbox) in Xvfb: the framed
// window fits the screen and is centred, it carries the application icon,
// and its title names the directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/browser/cell_image.h"
#include "gfx/palette.h"
#include "gfx/planar_screen.h"
#include "sys/dos_files/file_services.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr int kIconSide = 32;

// Polls until the window manager has framed the window and it has kept the
// given inside size (any, for 0) for a moment, or the time is up; the last reading.
WindowPlacement SettledPlacement(XvfbSession& x, int width, int height) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    WindowPlacement last = x.Placement();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        const WindowPlacement now = x.Placement();
        // Width 0: any size, once framed.
        const bool sized = width == 0 || (now.width == width && now.height == height);
        const bool settled = now.frame_top > 0 && sized && now.x == last.x && now.y == last.y &&
                             now.width == last.width && now.height == last.height;
        last = now;
        if (settled) break;
    }
    return last;
}

TEST(WindowManager, FramedWindowFitsTheScreenCentredAtTheLargestSize) {
    struct Case {
        int screen_width;
        int screen_height;
        bool whole_only;  // --integer-scale
        int scale;        // with --integer-scale, the whole multiple
    };
    // At 2560 x 1440 scale 3 would fit without the frame (1920 x 1440), but
    // not with the title bar above it; at 1280 x 1024 the frame leaves no
    // room for 2 x, and the picture fills nearly all of it at 4:3.
    const Case cases[] = {{1920, 1080, false, 0},
                          {1280, 1024, false, 0},
                          {2560, 1440, true, 2},
                          {1280, 1024, true, 1}};
    TempDir dir(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height) +
                     (c.whole_only ? " --integer-scale" : ""));
        XvfbSession x(c.screen_width, c.screen_height);
        x.StartWindowManager();
        std::vector<std::string> argv{ICONDECK_BINARY};
        if (c.whole_only) argv.push_back("--integer-scale");
        x.Start(argv, dir.Path());
        x.FindWindow();
        // The frame first, then the size the program gives the window for it:
        // the largest whole multiple with --integer-scale, else the largest
        // 4:3 size, with which the framed window fits the screen.
        WindowPlacement p = SettledPlacement(x, 0, 0);
        const int room_w = c.screen_width - p.frame_left - p.frame_right;
        const int room_h = c.screen_height - p.frame_top - p.frame_bottom;
        int width = kPictureWidth * c.scale;
        int height = kPictureHeight * c.scale;
        if (!c.whole_only) {
            width = 4 * std::min(room_w / 4, room_h / 3);
            height = width / 4 * 3;
        }
        p = SettledPlacement(x, width, height);

        EXPECT_EQ(p.width, width);
        EXPECT_EQ(p.height, height);
        ASSERT_GT(p.frame_top, 0) << "the window manager framed no window";
        const int frame_x0 = p.x - p.frame_left;
        const int frame_y0 = p.y - p.frame_top;
        const int frame_x1 = p.x + p.width + p.frame_right;
        const int frame_y1 = p.y + p.height + p.frame_bottom;
        EXPECT_GE(frame_x0, 0);
        EXPECT_GE(frame_y0, 0);
        EXPECT_LE(frame_x1, c.screen_width);
        EXPECT_LE(frame_y1, c.screen_height);
        EXPECT_LE(std::abs(frame_x0 - (c.screen_width - frame_x1)), 1) << "not centred across";
        EXPECT_LE(std::abs(frame_y0 - (c.screen_height - frame_y1)), 1) << "not centred down";
        if (!c.whole_only) continue;  // the sharp picture is the scaling test's

        // The picture fills the window at that scale, pixel for pixel.
        std::optional<WindowPicture> picture;
        std::string problem;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!picture && std::chrono::steady_clock::now() < deadline) {
            try {
                picture = x.Screenshot();
            } catch (const std::runtime_error& e) {
                problem = e.what();  // a frame caught while the window changes size
                std::this_thread::sleep_for(100ms);
            }
        }
        ASSERT_TRUE(picture) << problem << x.Errors();
        EXPECT_EQ(picture->scale, c.scale);
    }
}

// The sample icon as the browser paints it, in the display's 8-bit levels,
// as 0xAARRGGBB row by row: what _NET_WM_ICON must hold.
std::vector<std::uint32_t> ExpectedIconPixels() {
    const std::filesystem::path icon = ICONDECK_APP_ICON;
    TempDir dir;  // the file services work in the current directory
    std::filesystem::copy_file(icon, dir.Path() / icon.filename());
    Screen().Reset();
    OpenFile(icon.filename().string(), kEntryFileNumber, FileMode::Bytes, kNoRecordLength);
    PaintIcoCell(0, 0);
    CloseFiles({});
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            const PaletteEntry& e = kPalette[Screen().PixelColour(x, y)];
            const auto level = [](unsigned v) { return (v << 2) | (v >> 4); };
            pixels.push_back(0xFF000000u | level(e.red) << 16 | level(e.green) << 8 |
                             level(e.blue));
        }
    }
    return pixels;
}

TEST(WindowManager, WindowCarriesTheApplicationIcon) {
    const std::vector<std::uint32_t> expected = ExpectedIconPixels();
    TempDir dir(false);
    XvfbSession x;
    x.StartWindowManager();
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();
    // The window is there to be found from its creation, a moment before the
    // program gives it its icon.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<std::uint32_t> icon = x.CardinalProperty("_NET_WM_ICON");
    while (icon.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        icon = x.CardinalProperty("_NET_WM_ICON");
    }
    ASSERT_EQ(icon.size(), 2u + kIconSide * kIconSide) << "one 32 x 32 icon";
    EXPECT_EQ(icon[0], static_cast<std::uint32_t>(kIconSide));
    EXPECT_EQ(icon[1], static_cast<std::uint32_t>(kIconSide));
    const std::vector<std::uint32_t> pixels(icon.begin() + 2, icon.end());
    EXPECT_EQ(pixels, expected);
}

// The title once it is the expected one, or the last one read when the time
// is up: the program names the page once it has painted it.
std::string WaitForTitle(XvfbSession& x, const std::string& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string title = x.WindowTitle();
    while (title != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        title = x.WindowTitle();
    }
    return title;
}

TEST(WindowManager, TitleNamesTheDirectory) {
    struct Case {
        const char* what;
        std::string directory;  // made inside a temporary directory
        bool is_home;
        std::string title;
    };
    const Case cases[] = {
        {"plain name", "icons", false, "icondeck \u2014 icons"},
        {"UTF-8 name", "Symbole \u00c4 2", false, "icondeck \u2014 Symbole \u00c4 2"},
        {"home directory", "user", true, "icondeck \u2014 ~"},
        // A name that is not UTF-8, or holds a control character, still
        // gives a title a title bar can show.
        {"broken bytes", "old\xFF\xFEset", false, "icondeck \u2014 old\uFFFD\uFFFDset"},
        {"control character", "tab\tbed", false, "icondeck \u2014 tab\uFFFDbed"},
    };
    TempDir root(false);
    XvfbSession x;
    x.StartWindowManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path directory = root.Path() / c.directory;
        std::filesystem::create_directory(directory);
        // HOME names the home directory; elsewhere it is a directory that
        // is not the one browsed.
        const std::filesystem::path home = c.is_home ? directory : root.Path();
        x.Start({ICONDECK_BINARY}, directory, {"HOME=" + home.string()});
        x.FindWindow();
        // An empty directory is one empty page, whose count is known at once.
        EXPECT_EQ(WaitForTitle(x, c.title + " \u2014 page 1 of 1"),
                  c.title + " \u2014 page 1 of 1");
    }
}

}  // namespace
}  // namespace icondeck::testing
