// Where things stand in the standard single-image icon file: one 32 x 32
// image at 4 bits a pixel with a 16-colour palette and an AND mask. The
// writer of icon files and the painter of icon cells both take the layout
// from here; each offset and size follows from the parts before it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace icondeck {

constexpr int kIconSide = 32;
constexpr std::size_t kIconPixels = kIconSide * kIconSide;

// ICONDIR (reserved, type, count) and the one ICONDIRENTRY.
constexpr std::size_t kIcoDirectoryBytes = 6 + 16;
constexpr std::size_t kIcoInfoHeaderBytes = 40;  // BITMAPINFOHEADER
constexpr int kIcoPaletteEntries = 16;
constexpr std::size_t kIcoPaletteBytes = kIcoPaletteEntries * 4;  // RGBQUAD entries
// The colour bitmap: rows bottom first, two pixels a byte, the left one in
// the high nibble.
constexpr std::size_t kIcoBitmapRowBytes = kIconSide / 2;
constexpr std::size_t kIcoBitmapBytes = kIcoBitmapRowBytes * kIconSide;
// The AND mask: rows bottom first, eight pixels a byte, the left one in bit 7.
constexpr std::size_t kIcoMaskRowBytes = kIconSide / 8;
constexpr std::size_t kIcoMaskBytes = kIcoMaskRowBytes * kIconSide;

// The image as the directory entry counts it: header, palette, bitmap, mask.
constexpr std::size_t kIcoImageBytes =
    kIcoInfoHeaderBytes + kIcoPaletteBytes + kIcoBitmapBytes + kIcoMaskBytes;
// Byte offset of the colour bitmap, and the same place as a byte position
// of the file services, which count from 1.
constexpr std::size_t kIcoBitmapOffset =
    kIcoDirectoryBytes + kIcoInfoHeaderBytes + kIcoPaletteBytes;
constexpr std::int32_t kIcoBitmapPosition = static_cast<std::int32_t>(kIcoBitmapOffset) + 1;
constexpr std::size_t kIcoFileBytes = kIcoDirectoryBytes + kIcoImageBytes;

static_assert(kIcoBitmapBytes == 512);
static_assert(kIcoBitmapOffset == 126 && kIcoBitmapPosition == 127);
static_assert(kIcoBitmapOffset + kIcoBitmapBytes + kIcoMaskBytes == kIcoFileBytes);
static_assert(kIcoFileBytes == 766);

}  // namespace icondeck
