// Fixtures for the graphics tests: direct plane contents, patterned
// backgrounds, and the set of pixels that differ between two pictures.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "gfx/display_font.h"
#include "gfx/planar_screen.h"

namespace icondeck::gfx_test {

using Pixel = std::pair<int, int>;  // x, y
using PixelSet = std::set<Pixel>;

// Stores one byte per plane at the offset through the Map Mask, then puts
// the Map Mask back. Expects the registers at rest; the latches are untouched.
inline void PokePlanes(std::uint16_t offset, std::array<std::uint8_t, 4> bytes) {
    PlanarScreen& s = Screen();
    for (int p = 0; p < 4; ++p) {
        s.SetSequencer(PlanarScreen::kMapMask, static_cast<std::uint8_t>(1u << p));
        s.WriteByte(offset, bytes[p]);
    }
    s.SetSequencer(PlanarScreen::kMapMask, 0x0F);
}

// The screen as the graphics mode leaves it: every plane 0, the registers at
// rest.
inline void FreshGraphicsScreen() {
    Screen().Reset();
}

// Fills the shown part of every plane with pseudo-random bytes.
inline void FillPattern(std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    for (int o = 0; o < PlanarScreen::kShownBytes; ++o) {
        std::array<std::uint8_t, 4> bytes{};
        for (auto& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(state >> 24);
        }
        PokePlanes(static_cast<std::uint16_t>(o), bytes);
    }
}

// Colour indices of the shown picture, row by row.
inline std::vector<std::uint8_t> Picture() {
    std::vector<std::uint8_t> picture(PlanarScreen::kWidth * PlanarScreen::kHeight);
    for (int y = 0; y < PlanarScreen::kHeight; ++y) {
        for (int x = 0; x < PlanarScreen::kWidth; ++x) {
            picture[y * PlanarScreen::kWidth + x] =
                static_cast<std::uint8_t>(Screen().PixelColour(x, y));
        }
    }
    return picture;
}

inline int At(const std::vector<std::uint8_t>& picture, int x, int y) {
    return picture[y * PlanarScreen::kWidth + x];
}

// Pixels whose colour differs between the two pictures.
inline PixelSet Changed(const std::vector<std::uint8_t>& before,
                        const std::vector<std::uint8_t>& after) {
    PixelSet changed;
    for (int y = 0; y < PlanarScreen::kHeight; ++y) {
        for (int x = 0; x < PlanarScreen::kWidth; ++x) {
            if (At(before, x, y) != At(after, x, y)) changed.insert({x, y});
        }
    }
    return changed;
}

// Pixels of the shown picture whose colour is not 0.
inline PixelSet NonBlack() {
    PixelSet pixels;
    const PlanarScreen& s = Screen();
    for (int o = 0; o < PlanarScreen::kShownBytes; ++o) {
        const unsigned bits = s.Plane(0)[o] | s.Plane(1)[o] | s.Plane(2)[o] | s.Plane(3)[o];
        for (int i = 0; i < 8; ++i) {
            if (bits & (0x80u >> i)) {
                pixels.insert(
                    {(o % PlanarScreen::kBytesPerRow) * 8 + i, o / PlanarScreen::kBytesPerRow});
            }
        }
    }
    return pixels;
}

}  // namespace icondeck::gfx_test
