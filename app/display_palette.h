// The 16 display colours in the 8-bit levels the window shows them in, for
// the palette of a written picture.
#pragma once

#include <array>

#include "gfx/palette.h"
#include "platform/image/image_codec.h"

namespace icondeck {

constexpr int kDisplayColours = kPaletteSize;

// The palette in the levels the window shows (EightBitLevel).
std::array<image::Rgb, kDisplayColours> DisplayPaletteRgb();

}  // namespace icondeck
