// The standard single-image icon file: one 32 x 32 image at 4 bits a pixel
// with a 16-colour palette and an AND mask, 766 bytes, as every icon reader
// accepts and the browser paints. The palette holds the colours the browser
// paints each index in, so other viewers show the icon as the deck does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/ico_layout.h"

namespace icondeck {

// Icon-palette indices (not display colours), rows top first, and for each
// pixel whether the mask makes it transparent.
struct IconImage {
    std::array<std::uint8_t, kIconPixels> indices{};
    std::array<bool, kIconPixels> transparent{};
};

// The file's bytes: ICONDIR, one ICONDIRENTRY, a BITMAPINFOHEADER of height
// 64, the palette, the 4-bit rows bottom first, the mask rows bottom first.
std::array<std::uint8_t, kIcoFileBytes> IcoFileBytes(const IconImage& image);

}  // namespace icondeck
