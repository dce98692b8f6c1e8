// Paints the 32 x 32, 4-bit colour bitmap of an icon into a grid cell, from
// the bitmap's bytes as they stand in the file. Reading them is the caller's
// business: the browser reads them from the entry it holds open, a tool or
// a test hands them over from memory.
#pragma once

#include <cstdint>
#include <span>

#include "formats/ico_layout.h"

namespace icondeck {

// Icon palette order to display palette order: bits 0 and 2 exchanged.
extern const std::uint8_t IcoColourRemap[16];

// The bitmap's bytes, the file's bytes from the bitmap's offset on.
using IcoBitmap = std::span<const std::uint8_t, kIcoBitmapBytes>;

// The display colour of the bitmap's pixel at (column, row), row 0 the top
// one: the bitmap is stored bottom row first, each byte with the left pixel
// of its pair in the high nibble.
inline std::uint8_t IcoPixelColour(IcoBitmap bitmap, int column, int row) {
    const unsigned pair =
        bitmap[static_cast<std::size_t>(kIconSide - 1 - row) * kIcoBitmapRowBytes +
               static_cast<std::size_t>(column / 2)];
    return IcoColourRemap[column % 2 == 0 ? pair >> 4 : pair & 0x0Fu];
}

// Sets every pixel of the square with its top-left pixel at (x, y), which
// must lie wholly on the screen, to the display colour of its nibble.
void PaintIcoBitmap(std::int16_t x, std::int16_t y, IcoBitmap bitmap);

}  // namespace icondeck
