// F12 in the real window: a PNG of the shown picture in the current
// directory, under a name of its own beside taken ones, one line on stderr,
// and the program goes on as if nothing was pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "image/image_codec.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> Screenshots(const fs::path& dir) {
    std::vector<fs::path> found;
    const std::regex name(R"(icondeck-\d{8}-\d{6}(-\d+)?\.png)");
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path());
    }
    return found;
}

// Waits until the window shows the same picture twice, a while apart.
WindowPicture SettledPicture(XvfbSession& x) {
    WindowPicture last = x.Screenshot();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(500ms);
        WindowPicture now = x.Screenshot();
        if (now.pixels == last.pixels) return now;
        last = std::move(now);
    }
    return last;
}

// Names the program will want for the next seconds, taken beforehand, so
// that its screenshot has to take the -1 suffix.
std::vector<std::string> TakeNamesOfTheNextSeconds(const fs::path& dir, int seconds) {
    std::vector<std::string> taken;
    const std::time_t now = std::time(nullptr);
    for (int s = 0; s < seconds; ++s) {
        const std::time_t t = now + s;
        std::tm local{};
        localtime_r(&t, &local);
        char name[40];
        std::strftime(name, sizeof name, "icondeck-%Y%m%d-%H%M%S.png", &local);
        std::ofstream(dir / name) << "taken";
        taken.push_back(name);
    }
    return taken;
}

TEST(ScreenshotKey, F12SavesThePictureTheWindowShows) {
    TempDir dir(false);
    for (int n = 0; n < 3; ++n) {
        dir.Write(NumberedName('I', n, "ICO"), MakeIcon(n));
    }
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();
    // The end of the listing: its message, then the footer after two seconds.
    std::this_thread::sleep_for(2500ms);
    const WindowPicture shown = SettledPicture(x);

    const std::vector<std::string> taken = TakeNamesOfTheNextSeconds(dir.Path(), 10);
    ASSERT_TRUE(x.SendKeys({"F12"}));
    std::vector<fs::path> files;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((files = Screenshots(dir.Path())).size() == taken.size() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    for (const std::string& name : taken) EXPECT_EQ(ReadText(dir.Path() / name), "taken") << name;
    std::erase_if(files, [&](const fs::path& p) {
        return std::find(taken.begin(), taken.end(), p.filename().string()) != taken.end();
    });
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().ends_with("-1.png")) << files[0];

    std::ifstream in(files[0], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<Rgb> palette;
    std::string error;
    ASSERT_TRUE(image::DecodePalettePng(bytes, width, height, indices, palette, error)) << error;
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(indices == shown.pixels) << "the PNG differs from the window's picture";
    // The key never reached the browser: the picture stays as it was.
    EXPECT_TRUE(SettledPicture(x).pixels == shown.pixels);

    // xdotool may report a failure when the window is gone before the key is up.
    x.SendKeys({"Escape"});
    EXPECT_EQ(x.Wait(10s), std::optional<int>(0));
    EXPECT_NE(x.Errors().find("icondeck: screenshot " + files[0].filename().string() + "\n"),
              std::string::npos)
        << x.Errors();
}

}  // namespace
}  // namespace icondeck::testing
