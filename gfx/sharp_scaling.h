// Where the picture stands in a window of any size, and how it is scaled
// there when the size is not a whole multiple of 640 x 480: sharply, as if
// each pixel were first repeated to the next whole multiple above and that
// picture then smoothed down (linear) to the size shown. Edges stay crisp,
// only the seams between two pixels are mixed, and every pixel keeps its
// share of the picture. At a whole multiple the result is each pixel as a
// square of pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace icondeck {

// The picture's place in a window: top-left pixel and size.
struct PictureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest 4:3 area within a window of width x height, centred, or with
// whole_only the largest whole multiple of 640 x 480; never smaller than
// 640 x 480 (then from the window's top left).
PictureArea FitPicture(int width, int height, bool whole_only);

// The whole multiple of 640 x 480 that the area is, or 0 when it is none.
int WholeScaleOf(const PictureArea& area);

// One pixel shown along an axis: the picture pixel under it, and the weight
// (0..256) with which the next picture pixel is mixed in.
struct SharpTap {
    std::uint16_t source = 0;
    std::uint16_t next_weight = 0;
};

// The taps of shown_size pixels showing source_size picture pixels, shown_size
// at least source_size.
std::vector<SharpTap> SharpTaps(int source_size, int shown_size);

// a and b mixed byte by byte, b with weight/256: each 8-bit channel of a
// 32-bit pixel, whatever their order, rounded to the nearest.
inline std::uint32_t MixPixels(std::uint32_t a, std::uint32_t b, unsigned weight) {
    const unsigned keep = 256 - weight;
    const std::uint32_t even =
        (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8) & 0x00FF00FFu;
    const std::uint32_t odd =
        ((((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u) >> 8) &
        0x00FF00FFu;
    return even | (odd << 8);
}

// One row of picture pixels widened by taps into out, taps.size() pixels.
void ScaleRowSharp(const std::uint32_t* row, const std::vector<SharpTap>& taps, std::uint32_t* out);

// Two widened rows mixed into out, the lower with weight/256: a shown row
// whose tap falls between two picture rows.
void MixRows(const std::uint32_t* upper, const std::uint32_t* lower, unsigned weight, int width,
             std::uint32_t* out);

}  // namespace icondeck
