// Paints the 32 x 32, 4-bit colour bitmap of an icon into a grid cell, from
// the bitmap's bytes as they stand in the file. Reading them is the caller's
// business: the browser reads them from the entry it holds open, a tool or
// a test hands them over from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/block_image.h"
#include "formats/ico_layout.h"

namespace icondeck {

// Icon palette order to display palette order: bits 0 and 2 exchanged.
extern const std::uint8_t IcoColourRemap[16];

// The bitmap's bytes, the file's bytes from the bitmap's offset on.
using IcoBitmap = std::span<const std::uint8_t, kIcoBitmapBytes>;

// The 16 bytes of the bitmap's row, row 0 the top one: the bitmap is
// stored bottom row first.
inline const std::uint8_t* IcoRowBytes(IcoBitmap bitmap, int row) {
    return bitmap.data() + static_cast<std::size_t>(kIconSide - 1 - row) * kIcoBitmapRowBytes;
}

// The display colours of the two pixels of a bitmap byte: the left one is in
// its high nibble.
inline std::uint8_t IcoLeftColour(unsigned pair) {
    return IcoColourRemap[pair >> 4];
}
inline std::uint8_t IcoRightColour(unsigned pair) {
    return IcoColourRemap[pair & 0x0Fu];
}

// Sets every pixel of the square with its top-left pixel at (x, y), which
// must lie wholly on the screen, to the display colour of its nibble.
void PaintIcoBitmap(std::int16_t x, std::int16_t y, IcoBitmap bitmap);

// Bytes of the icon's 32 x 32 square as a block image (formats/block_image.h).
constexpr std::size_t kIcoBlockBytes = BlockImageSize(kIconSide, kIconSide);
// The icon's square as a block image, straight from the bitmap: the bytes
// that painting it into a cell and capturing the cell give, without the
// screen. block holds at least kIcoBlockBytes.
void IcoBitmapBlock(IcoBitmap bitmap, std::span<std::uint8_t> block);

}  // namespace icondeck
