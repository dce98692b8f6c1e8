// The 16 display colours in the 8-bit levels the window shows them in: the
// palette of every picture written of the screen or of a cell, and the
// colours an imported picture is reduced to.
#pragma once

#include <array>
#include <cstdint>

#include "gfx/palette.h"

namespace icondeck {

// One colour in 8-bit levels, as picture files and the window hold it.
struct Rgb {
    std::uint8_t red, green, blue;
};

inline constexpr std::array<Rgb, kPaletteSize> kDisplayPalette = [] {
    std::array<Rgb, kPaletteSize> rgb{};
    for (int i = 0; i < kPaletteSize; ++i) {
        rgb[i] = {EightBitLevel(kPalette[i].red), EightBitLevel(kPalette[i].green),
                  EightBitLevel(kPalette[i].blue)};
    }
    return rgb;
}();

}  // namespace icondeck
