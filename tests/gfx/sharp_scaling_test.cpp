#include "gfx/sharp_scaling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/sharp_reference.h"

namespace icondeck {
namespace {

using testing::RgbImage;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

TEST(FitPicture, LargestFourByThreeOrWholeMultipleCentred) {
    struct Case {
        int window_w, window_h;
        bool whole_only;
        PictureArea area;
    };
    const Case cases[] = {
        {1366, 768, false, {171, 0, 1024, 768}},  // a laptop: the screen's height at 4:3
        {1366, 768, true, {363, 144, 640, 480}},  // whole multiples only: 1 x
        {1278, 990, false, {1, 16, 1276, 957}},   // 1280 x 1024 less a frame
        {1278, 990, true, {319, 255, 640, 480}},
        {1280, 960, false, {0, 0, 1280, 960}},  // a whole multiple either way
        {1280, 960, true, {0, 0, 1280, 960}},
        {1920, 1080, false, {240, 0, 1440, 1080}},
        {1920, 1080, true, {320, 60, 1280, 960}},
        {700, 1000, false, {0, 237, 700, 525}},  // taller than 4:3: bars above and below
        {600, 400, false, {0, 0, 640, 480}},     // never below 640 x 480
        {600, 400, true, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.window_w << " x " << c.window_h << (c.whole_only ? " whole" : ""));
        const PictureArea a = FitPicture(c.window_w, c.window_h, c.whole_only);
        EXPECT_EQ(a.x, c.area.x);
        EXPECT_EQ(a.y, c.area.y);
        EXPECT_EQ(a.width, c.area.width);
        EXPECT_EQ(a.height, c.area.height);
        EXPECT_EQ(a.width * 3, a.height * 4) << "not 4:3";
    }
    EXPECT_EQ(WholeScaleOf({0, 0, 1280, 960}), 2);
    EXPECT_EQ(WholeScaleOf({0, 0, 640, 480}), 1);
    EXPECT_EQ(WholeScaleOf({0, 0, 1276, 957}), 0);
    EXPECT_EQ(WholeScaleOf({0, 0, 1280, 957}), 0);
}

// A picture of the 16 colours in blocks of random sizes, with single pixels
// and one-pixel lines among them: edges of every kind.
RgbImage TestPicture() {
    static constexpr std::uint32_t kColours[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
    };
    std::mt19937 random(27);
    RgbImage picture{kWidth, kHeight, std::vector<std::uint32_t>(kWidth * kHeight)};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool single = random() % 7 == 0;
            const int block = (x / (1 + y % 5)) ^ (y / 3);
            picture.pixels[static_cast<std::size_t>(y) * kWidth + x] =
                kColours[single ? random() % 16 : static_cast<unsigned>(block) % 16];
        }
    }
    return picture;
}

// The picture as the window's drawing scales it: rows widened by the
// horizontal taps, mixed by the vertical ones.
RgbImage ScaledAsShown(const RgbImage& picture, int width, int height) {
    const std::vector<SharpTap> taps_x = SharpTaps(kWidth, width);
    const std::vector<SharpTap> taps_y = SharpTaps(kHeight, height);
    RgbImage out{width, height,
                 std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    std::vector<std::uint32_t> upper(static_cast<std::size_t>(width));
    std::vector<std::uint32_t> lower(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        const SharpTap tap = taps_y[static_cast<std::size_t>(y)];
        std::uint32_t* row = &out.pixels[static_cast<std::size_t>(y) * width];
        ScaleRowSharp(&picture.pixels[static_cast<std::size_t>(tap.source) * kWidth], taps_x,
                      upper.data());
        if (tap.next_weight == 0) {
            std::copy(upper.begin(), upper.end(), row);
            continue;
        }
        ScaleRowSharp(&picture.pixels[static_cast<std::size_t>(tap.source + 1) * kWidth], taps_x,
                      lower.data());
        MixRows(upper.data(), lower.data(), tap.next_weight, width, row);
    }
    return out;
}

TEST(SharpScaling, MatchesRepeatingToTheNextWholeMultipleThenSmoothingDown) {
    struct Case {
        int width, height;
        int tolerance;  // of a channel, for the weights' 1/256 steps
    };
    // Between 1 x and 2 x, close under 2 x, between 2 x and 3 x; at whole
    // multiples pixel for pixel.
    const Case cases[] = {{700, 525, 2}, {1024, 768, 2}, {1276, 957, 2}, {1440, 1080, 2},
                          {640, 480, 0}, {1280, 960, 0}, {1920, 1440, 0}};
    const RgbImage picture = TestPicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        const RgbImage shown = ScaledAsShown(picture, c.width, c.height);
        const RgbImage expected = testing::SharplyScaled(picture, c.width, c.height);
        int worst = 0;
        int wrong = 0;
        for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
            const int d = testing::ChannelDistance(shown.pixels[i], expected.pixels[i]);
            worst = std::max(worst, d);
            if (d > c.tolerance && ++wrong <= 3) {
                ADD_FAILURE() << "pixel " << i % c.width << "," << i / c.width << ": " << std::hex
                              << shown.pixels[i] << " for " << expected.pixels[i];
            }
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(SharpScaling, OnlyTheSeamsAreMixedAndEveryPixelKeepsItsShare) {
    // Crisp: along an axis at most one shown pixel in each seam between two
    // picture pixels mixes them. Even: what a picture pixel gets of the
    // shown pixels, weights counted, is the scale, within one pixel.
    for (const int shown : {700, 1024, 1276, 1366, 2559}) {
        SCOPED_TRACE(shown);
        const std::vector<SharpTap> taps = SharpTaps(kWidth, shown);
        std::vector<int> mixed(kWidth, 0);
        std::vector<double> share(kWidth, 0);
        for (const SharpTap& tap : taps) {
            const double next = tap.next_weight / 256.0;
            share[tap.source] += 1 - next;
            if (tap.next_weight != 0) {
                share[tap.source + 1] += next;
                if (tap.next_weight != 256) ++mixed[tap.source];
            }
        }
        const double scale = static_cast<double>(shown) / kWidth;
        for (int p = 0; p < kWidth; ++p) {
            EXPECT_LE(mixed[p], 1) << "seam after picture pixel " << p << " is blurred";
            EXPECT_NEAR(share[p], scale, 1.0) << "picture pixel " << p;
        }
    }
}

}  // namespace
}  // namespace icondeck
