#include "app/display_palette.h"

#include "gfx/palette.h"

namespace icondeck {

namespace {

std::uint8_t EightBit(unsigned char level) {
    return static_cast<std::uint8_t>((level << 2) | (level >> 4));
}

}  // namespace

std::array<image::Rgb, kDisplayColours> DisplayPaletteRgb() {
    std::array<image::Rgb, kDisplayColours> rgb{};
    for (int i = 0; i < kDisplayColours; ++i) {
        rgb[i] = {EightBit(kPalette[i].red), EightBit(kPalette[i].green),
                  EightBit(kPalette[i].blue)};
    }
    return rgb;
}

}  // namespace icondeck
