// A decoded picture as the tools take it from any decoder.
#pragma once

#include <cstdint>
#include <vector>

namespace icondeck::image {

// Straight (not premultiplied) 8-bit sRGB with alpha, rows top first, four
// bytes a pixel: red, green, blue, alpha.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

}  // namespace icondeck::image
