/*
 * Turns each kPalette entry into 8-bit levels, channel by channel and in the palette's order, so a
 * colour index selects the same entry in both.
 */
#include "app/display_palette.h"

#include "gfx/palette.h"

namespace icondeck {

namespace {}  // namespace

std::array<image::Rgb, kDisplayColours> DisplayPaletteRgb() {
    std::array<image::Rgb, kDisplayColours> rgb{};
    for (int i = 0; i < kDisplayColours; ++i) {
        rgb[i] = {EightBitLevel(kPalette[i].red), EightBitLevel(kPalette[i].green),
                  EightBitLevel(kPalette[i].blue)};
    }
    return rgb;
}

}  // namespace icondeck
