// The real program's title bar: started in an empty directory, its window
// shows rows 0..15 exactly as DrawTitleBar paints them on the model.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/browser/title_bar.h"
#include "gfx/planar_screen.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck {
namespace {

using namespace std::chrono_literals;

// Two renderings of the top 16 rows are compared pixel by pixel: one painted in the test's own
// process, the other grabbed from the program's window. The model rows are taken first; the test
// then polls the window until both vectors are equal or ten seconds have passed, and only
// afterwards judges the last rows it read. Both vectors run row by row from the top left, one
// colour number per pixel, so equal indices mean the same pixel.
constexpr int kTitleRows = 16;

std::vector<std::uint8_t> ModelTitleRows() {
    Screen().Reset();
    DrawTitleBar();
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < kTitleRows; ++y) {
        for (int x = 0; x < PlanarScreen::kWidth; ++x) {
            rows.push_back(static_cast<std::uint8_t>(Screen().PixelColour(x, y)));
        }
    }
    return rows;
}

TEST(TitleBarWindow, ShowsWhatDrawTitleBarPaints) {
    const std::vector<std::uint8_t> model = ModelTitleRows();
    testing::TempDir dir(false);
    testing::XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();

    std::vector<std::uint8_t> shown;
    std::string problem;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (shown != model && std::chrono::steady_clock::now() < deadline) {
        try {
            const testing::WindowPicture picture = x.Screenshot();
            shown.assign(picture.pixels.begin(),
                         picture.pixels.begin() + kTitleRows * picture.width);
            problem.clear();
        } catch (const std::runtime_error& e) {
            problem = e.what();  // a frame caught while the window appears
        }
        if (shown != model) std::this_thread::sleep_for(50ms);
    }
    // The size check must come first, because the loop and std::mismatch below index shown by the
    // model's length. If no screenshot succeeded, shown is still empty and problem holds the last
    // exception's text.
    ASSERT_EQ(shown.size(), model.size()) << problem << x.Errors();
    int differing = 0;
    for (std::size_t i = 0; i < model.size(); ++i) differing += shown[i] != model[i];
    EXPECT_EQ(differing, 0) << "first difference at pixel "
                            << std::distance(
                                   model.begin(),
                                   std::mismatch(model.begin(), model.end(), shown.begin()).first);
}

}  // namespace
}  // namespace icondeck
