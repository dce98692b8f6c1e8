// Sharp scaling as it is defined, for checking what the window shows: the
// picture with every pixel repeated to the next whole multiple above the
// size shown, then that picture scaled to the size shown by linear
// filtering (each shown pixel samples it at its centre, between the centres
// of the two nearest pixels on each axis, the edges held). Written the long
// way, with the repeated picture made whole and real numbers, so that it
// shares nothing with the window's own scaling.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace icondeck::testing {

// width x height pixels, 0xRRGGBB, row by row.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline RgbImage RepeatPixels(const RgbImage& picture, int repeat) {
    RgbImage out{picture.width * repeat, picture.height * repeat, {}};
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            out.pixels[static_cast<std::size_t>(y) * out.width + x] =
                picture.At(x / repeat, y / repeat);
        }
    }
    return out;
}

// Channel c (0 red, 1 green, 2 blue) of a pixel as a real number.
inline double Channel(std::uint32_t pixel, int c) {
    return static_cast<double>((pixel >> (16 - 8 * c)) & 0xFF);
}

inline RgbImage SharplyScaled(const RgbImage& picture, int width, int height) {
    const int repeat = (width + picture.width - 1) / picture.width;
    const RgbImage big = RepeatPixels(picture, repeat);
    RgbImage out{width, height, {}};
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    // Where a shown pixel's centre falls in the repeated picture, as the two
    // pixels around it and the share of the second.
    const auto sample = [](int i, int shown, int size, int& first, int& second, double& share) {
        const double u = (i + 0.5) * size / shown - 0.5;
        const double clamped = std::max(0.0, u);
        first = std::min(static_cast<int>(std::floor(clamped)), size - 1);
        second = std::min(first + 1, size - 1);
        share = clamped - first;
    };
    for (int y = 0; y < height; ++y) {
        int y0 = 0, y1 = 0;
        double fy = 0;
        sample(y, height, big.height, y0, y1, fy);
        for (int x = 0; x < width; ++x) {
            int x0 = 0, x1 = 0;
            double fx = 0;
            sample(x, width, big.width, x0, x1, fx);
            std::uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c) {
                const double top =
                    Channel(big.At(x0, y0), c) * (1 - fx) + Channel(big.At(x1, y0), c) * fx;
                const double bottom =
                    Channel(big.At(x0, y1), c) * (1 - fx) + Channel(big.At(x1, y1), c) * fx;
                const double value = top * (1 - fy) + bottom * fy;
                pixel |= static_cast<std::uint32_t>(std::lround(value)) << (16 - 8 * c);
            }
            out.pixels[static_cast<std::size_t>(y) * width + x] = pixel;
        }
    }
    return out;
}

// The largest difference of a channel between two pixels.
inline int ChannelDistance(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int c = 0; c < 3; ++c) {
        most = std::max(
            most, std::abs(static_cast<int>(Channel(a, c)) - static_cast<int>(Channel(b, c))));
    }
    return most;
}

}  // namespace icondeck::testing
