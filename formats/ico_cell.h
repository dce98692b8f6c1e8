// Paints the 32 x 32, 4-bit colour bitmap of an icon file held open as file
// number 1 into a grid cell.
#pragma once

#include <cstdint>
#include <span>

#include "sys/file_services.h"

namespace icondeck {

// The file number under which the browse loop holds the directory entry
// being examined; the renderer reads the icon's bitmap from it.
constexpr FileNumber kEntryFileNumber = 1;

// Icon palette order to display palette order: bits 0 and 2 exchanged.
extern const std::uint8_t IcoColourRemap[16];

// Where the 4-bit bitmap lies in an icon file, and how long it is.
constexpr std::size_t kIcoBitmapOffset = 126;
constexpr std::size_t kIcoBitmapBytes = 512;

void PaintIcoCell(std::int16_t x, std::int16_t y);
// The bitmap's bytes, the file's bytes from the bitmap's offset on.
using IcoBitmap = std::span<const std::uint8_t, kIcoBitmapBytes>;

// The same painting from the bitmap's bytes, for a caller that holds them.
void PaintIcoBitmap(std::int16_t x, std::int16_t y, IcoBitmap bitmap);

}  // namespace icondeck
