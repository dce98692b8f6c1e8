// F12 in the real window: a PNG of the shown picture where the desktop keeps
// pictures ($XDG_PICTURES_DIR, the folder user-dirs.dirs names, else the
// home folder), under a name of its own beside taken ones, one line on
// stderr, the name in the title for a moment, and the program goes on as if
// nothing was pressed.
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

#include "tests/support/palette_png.h"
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

// Polls the window's title until it is the one given; false when the time
// is up first.
bool TitleWithin(XvfbSession& x, const std::string& title, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (x.WindowTitle() == title) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(ScreenshotKey, F12SavesThePictureTheWindowShows) {
    TempDir dir(false);
    for (int n = 0; n < 3; ++n) {
        dir.Write(NumberedName('I', n, "ICO"), MakeIcon(n));
    }
    TempDir home(false);
    const fs::path pictures = home.Path() / "Pictures";
    fs::create_directory(pictures);
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path(),
            {"HOME=" + home.Path().string(), "XDG_PICTURES_DIR=" + pictures.string()});
    x.FindWindow();
    // The end of the listing: its message, then the footer after two seconds.
    std::this_thread::sleep_for(2500ms);
    const WindowPicture shown = SettledPicture(x);

    const std::string page_title = x.WindowTitle();
    const std::vector<std::string> taken = TakeNamesOfTheNextSeconds(pictures, 10);
    ASSERT_TRUE(x.SendKeys({"F12"}));
    std::vector<fs::path> files;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((files = Screenshots(pictures)).size() == taken.size() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
    }
    for (const std::string& name : taken) EXPECT_EQ(ReadText(pictures / name), "taken") << name;
    EXPECT_TRUE(Screenshots(dir.Path()).empty()) << "a screenshot in the folder browsed";
    std::erase_if(files, [&](const fs::path& p) {
        return std::find(taken.begin(), taken.end(), p.filename().string()) != taken.end();
    });
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().ends_with("-1.png")) << files[0];
    // The saved name in the title for a moment, then the page's title again.
    const std::string note =
        "icondeck \xE2\x80\x94 screenshot " + files[0].filename().string() + " saved";
    EXPECT_TRUE(TitleWithin(x, note, 2s)) << x.WindowTitle();
    EXPECT_TRUE(TitleWithin(x, page_title, 6s)) << x.WindowTitle();

    std::ifstream in(files[0], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<Rgb> palette;
    std::string error;
    ASSERT_TRUE(DecodePalettePng(bytes, width, height, indices, palette, error)) << error;
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_TRUE(indices == shown.pixels) << "the PNG differs from the window's picture";
    // The key never reached the browser: the picture stays as it was.
    EXPECT_TRUE(SettledPicture(x).pixels == shown.pixels);

    // xdotool may report a failure when the window is gone before the key is up.
    x.SendKeys({"Escape"});
    EXPECT_EQ(x.Wait(10s), std::optional<int>(0));
    EXPECT_NE(x.Errors().find("icondeck: screenshot " + files[0].string() + "\n"),
              std::string::npos)
        << x.Errors();
}

// Where a screenshot goes, by what the environment and the user's folders
// say: the folder named must exist, else the next place is taken.
TEST(ScreenshotKey, GoesWhereTheDesktopKeepsPictures) {
    TempDir dir(false);
    dir.Write("A.ICO", MakeIcon(1));
    struct Case {
        const char* name;
        const char* pictures_variable;  // relative to the home folder; "" unset
        const char* user_dirs_line;     // in user-dirs.dirs; "" no such file
        const char* expected;           // relative to the home folder
    };
    const Case cases[] = {
        {"the variable", "Shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "Shots"},
        {"user-dirs.dirs", "", "XDG_PICTURES_DIR=\"$HOME/Bilder\"", "Bilder"},
        {"a folder that is missing", "Gone", "XDG_PICTURES_DIR=\"$HOME/Gone\"", "."},
        {"nothing said", "", "", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home(false);
        for (const char* folder : {"Shots", "Bilder", ".config"}) {
            fs::create_directory(home.Path() / folder);
        }
        if (*c.user_dirs_line != '\0') {
            std::ofstream(home.Path() / ".config/user-dirs.dirs")
                << "# written by xdg-user-dirs-update\n"
                << c.user_dirs_line << "\n";
        }
        const std::string variable =
            *c.pictures_variable == '\0' ? "" : (home.Path() / c.pictures_variable).string();
        XvfbSession x;
        x.Start(
            {ICONDECK_BINARY}, dir.Path(),
            {"HOME=" + home.Path().string(), "XDG_CONFIG_HOME=", "XDG_PICTURES_DIR=" + variable});
        x.FindWindow();
        const fs::path expected = fs::weakly_canonical(home.Path() / c.expected);
        std::vector<fs::path> files;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        x.SendKeys({"F12"});
        while ((files = Screenshots(expected)).empty() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(files.size(), 1u) << x.Errors();
        for (const char* folder : {"Shots", "Bilder"}) {
            if (expected.filename() != folder) {
                EXPECT_TRUE(Screenshots(home.Path() / folder).empty()) << folder;
            }
        }
        EXPECT_TRUE(Screenshots(dir.Path()).empty()) << "a screenshot in the folder browsed";
        EXPECT_EQ(x.SendKeyUntilEnd("Escape"), std::optional<int>(0)) << x.Errors();
    }
}

}  // namespace
}  // namespace icondeck::testing
