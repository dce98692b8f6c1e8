// The 16 display colours in the 8-bit levels the window shows them in, for
// the palette of a written picture.
#pragma once

#include <array>

#include "platform/image/image_codec.h"

namespace icondeck {

constexpr int kDisplayColours = 16;

// Level v of the 6-bit palette as the window shows it: (v << 2) | (v >> 4).
std::array<image::Rgb, kDisplayColours> DisplayPaletteRgb();

}  // namespace icondeck
