// Paints the 32 x 32, 4-bit colour bitmap of an icon file held open as file
// number 1 into a grid cell.
#pragma once

#include <cstdint>

#include "sys/file_services.h"

namespace icondeck {

// The file number under which the browse loop holds the directory entry
// being examined; the renderer reads the icon's bitmap from it.
constexpr FileNumber kEntryFileNumber = 1;

// Icon palette order to display palette order: bits 0 and 2 exchanged.
extern const std::uint8_t IcoColourRemap[16];

void PaintIcoCell(std::int16_t x, std::int16_t y);

}  // namespace icondeck
