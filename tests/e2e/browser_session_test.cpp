// The real program in a real window: page, convert a cell, switch to the
// .BAX view and quit, comparing every screen pixel for pixel with what the
// scripted platform shows for the same keys in the same directory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck::testing {
namespace {

using namespace std::chrono_literals;

struct Step {
    std::vector<std::string> x_keys;  // as xdotool names them
    std::function<void()> scripted;   // the same keys for the scripted platform
};

std::string FirstDifference(const WindowPicture& shown, const Picture& expected) {
    if (shown.width != kWidth || shown.height != kHeight) return "window picture size";
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (shown.At(x, y) != At(expected, x, y)) {
                return "(" + std::to_string(x) + "," + std::to_string(y) + ") shows " +
                       std::to_string(shown.At(x, y)) + ", expected " +
                       std::to_string(At(expected, x, y));
            }
        }
    }
    return "";
}

// Polls the window until it shows the expected picture (the program may
// still be painting or in a pause) or the time is up.
std::string WaitForPicture(XvfbSession& x, const Picture& expected) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::string diff;
    while (std::chrono::steady_clock::now() < deadline) {
        diff = FirstDifference(x.Screenshot(), expected);
        if (diff.empty()) return "";
        std::this_thread::sleep_for(100ms);
    }
    return diff;
}

TEST(BrowserWindow, PagesConvertsViewsAndQuitsLikeTheScriptedRun) {
    TempDir dir(false);
    std::vector<FixtureFile> fixtures;
    for (int n = 0; n < 81; ++n) {
        fixtures.push_back({NumberedName('I', 1000 + n, "ICO"), MakeIcon(n)});
    }
    const std::vector<Step> steps = {
        {{"Page_Down"}, [] { PageDown(); }},
        {{"b", "1", "Return"}, [] { Convert("1"); }},
        {{"x"}, [] { fake::ScriptKey('x', 45); }},
    };

    // The scripted run first, in the same directory; then the directory goes
    // back to its fixtures for the real one.
    const Outcome scripted = RunProgram(dir.Path().string(), fixtures, [&] {
        for (const Step& step : steps) {
            fake::ScriptSnapshot();
            step.scripted();
        }
        fake::ScriptSnapshot();
        Esc();
    });
    ASSERT_EQ(scripted.status, 0) << scripted.failure;
    ASSERT_EQ(scripted.snapshots.size(), steps.size() + 1);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().extension() != ".ICO") std::filesystem::remove(entry.path());
    }

    // A sanitizer build of the program would otherwise end 134 for memory
    // that the system's D-Bus library keeps, which is none of ours.
    TempDir rig(false);
    rig.Write("lsan.supp", std::string_view("leak:libdbus-1.so\n"));
    XvfbSession x;
    x.Start(
        {ICONDECK_BINARY}, dir.Path(),
        {"LSAN_OPTIONS=print_suppressions=0:suppressions=" + (rig.Path() / "lsan.supp").string()});
    x.FindWindow();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(WaitForPicture(x, scripted.snapshots[i]), "") << "before step " << i;
        ASSERT_TRUE(x.SendKeys(steps[i].x_keys));
    }
    ASSERT_EQ(WaitForPicture(x, scripted.snapshots.back()), "") << "in the .BAX view";
    x.SendKeys({"Escape"});
    EXPECT_EQ(x.Wait(10s), std::optional<int>(0)) << x.Errors();

    // The same files as the scripted run left: the icons and the one .BAX.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        files[entry.path().filename().string()] = dir.Read(entry.path().filename().string());
    }
    ASSERT_EQ(files.size(), scripted.files.size());
    for (const auto& [name, bytes] : scripted.files) {
        ASSERT_TRUE(files.count(name)) << name;
        if (name.ends_with(".BAX")) {
            EXPECT_TRUE(SameBaxFile(files.at(name), bytes)) << name;
        } else {
            EXPECT_TRUE(files.at(name) == bytes) << name;
        }
    }
    EXPECT_FALSE(files.count("TEMP.VLT"));
}

}  // namespace
}  // namespace icondeck::testing
