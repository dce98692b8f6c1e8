// The 16 display colours in the 8-bit levels the window shows them in: the
// palette of every picture written of the screen or of a cell, and the
// colours an imported picture is reduced to.
#pragma once

#include <array>

#include "gfx/palette.h"
#include "platform/image/image_codec.h"

namespace icondeck::image {

inline constexpr std::array<Rgb, kPaletteSize> kDisplayPalette = [] {
    std::array<Rgb, kPaletteSize> rgb{};
    for (int i = 0; i < kPaletteSize; ++i) {
        rgb[i] = {EightBitLevel(kPalette[i].red), EightBitLevel(kPalette[i].green),
                  EightBitLevel(kPalette[i].blue)};
    }
    return rgb;
}();

}  // namespace icondeck::image
