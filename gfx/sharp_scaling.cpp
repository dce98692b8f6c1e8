#include "gfx/sharp_scaling.h"

#include <algorithm>

#include "gfx/planar_screen.h"

namespace icondeck {

namespace {

constexpr int kWidth = PlanarScreen::kWidth;
constexpr int kHeight = PlanarScreen::kHeight;
// 640 x 480 is 4:3 in steps of 160 x 120.
constexpr int kAspectW = 4;
constexpr int kAspectH = 3;
constexpr unsigned kFullWeight = 256;

}  // namespace

PictureArea FitPicture(int width, int height, bool whole_only) {
    PictureArea area;
    if (whole_only) {
        const int scale = std::max(1, std::min(width / kWidth, height / kHeight));
        area.width = kWidth * scale;
        area.height = kHeight * scale;
    } else {
        const int step = std::min(width / kAspectW, height / kAspectH);
        area.width = std::max(kWidth, step * kAspectW);
        area.height = std::max(kHeight, step * kAspectH);
    }
    area.x = std::max(0, (width - area.width) / 2);
    area.y = std::max(0, (height - area.height) / 2);
    return area;
}

int WholeScaleOf(const PictureArea& area) {
    const int scale = area.width / kWidth;
    return area.width == kWidth * scale && area.height == kHeight * scale ? scale : 0;
}

std::vector<SharpTap> SharpTaps(int source_size, int shown_size) {
    // The picture repeated to the whole multiple above: `repeat` pixels per
    // picture pixel, `repeated` in all. Shown pixel i samples it at its
    // centre, u = (i + 1/2) * repeated / shown - 1/2, kept as the fraction
    // u_twice / (2 * shown) so that no rounding creeps in.
    const int repeat = (shown_size + source_size - 1) / source_size;
    const long long repeated = static_cast<long long>(source_size) * repeat;
    const long long denominator = 2LL * shown_size;
    std::vector<SharpTap> taps(static_cast<std::size_t>(shown_size));
    for (int i = 0; i < shown_size; ++i) {
        const long long u_twice = (2LL * i + 1) * repeated - shown_size;
        long long left = 0;
        long long fraction = 0;  // of the denominator
        if (u_twice > 0) {
            left = u_twice / denominator;
            fraction = u_twice % denominator;
        }
        const long long right = std::min(left + 1, repeated - 1);
        SharpTap& tap = taps[static_cast<std::size_t>(i)];
        tap.source = static_cast<std::uint16_t>(left / repeat);
        // Two samples of the same picture pixel mix nothing.
        if (right / repeat != left / repeat) {
            tap.next_weight =
                static_cast<std::uint16_t>((fraction * kFullWeight + shown_size) / denominator);
        }
    }
    return taps;
}

void ScaleRowSharp(const std::uint32_t* row, const std::vector<SharpTap>& taps,
                   std::uint32_t* out) {
    for (const SharpTap& tap : taps) {
        const std::uint32_t here = row[tap.source];
        *out++ =
            tap.next_weight == 0 ? here : MixPixels(here, row[tap.source + 1], tap.next_weight);
    }
}

void MixRows(const std::uint32_t* upper, const std::uint32_t* lower, unsigned weight, int width,
             std::uint32_t* out) {
    for (int x = 0; x < width; ++x) out[x] = MixPixels(upper[x], lower[x], weight);
}

}  // namespace icondeck
