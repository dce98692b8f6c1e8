// The page grid's geometry and colour, shared by the browser that paints the
// pages and the tools that paint a file where the browser shows it.
#pragma once

#include <cstdint>

#include "gfx/palette.h"

namespace icondeck {

constexpr int kCellsPerPage = 80;
constexpr int kCellsPerRow = 10;

// The grid's colour, behind and around the cells.
inline constexpr std::uint8_t kGridColour = kLightGrey;

// Cells fill across, then down: a row starts one step left of grid column 1
// and every admitted file steps right, every full row steps down.
constexpr std::int16_t kRowStartCellX = -48;
constexpr std::int16_t kRowStartLabelCol = -3;
constexpr std::int16_t kFirstCellY = 33;
constexpr std::int16_t kFirstLabelRow = 5;
constexpr std::int16_t kCellStepX = 64;
constexpr std::int16_t kLabelStepCol = 8;
constexpr std::int16_t kCellStepY = 48;
constexpr std::int16_t kLabelStepRow = 3;

// The top-left pixel of the first cell's image on a page.
constexpr std::int16_t kFirstCellX = kRowStartCellX + kCellStepX;
static_assert(kFirstCellX == 16);

// The grid area, corners included, between the title bar and the footer.
constexpr std::int16_t kGridLeft = 0;
constexpr std::int16_t kGridTop = 20;
constexpr std::int16_t kGridRight = 639;
constexpr std::int16_t kGridBottom = 416;

// The part of the grid a cell owns, for a pointer: one step wide around its
// image, and one step high from the top of its number label (the pixel line
// above the image) to the bottom of its name label.
constexpr std::int16_t kCellSlotLeft = kFirstCellX - kCellStepX / 4;
constexpr std::int16_t kCellSlotTop = kFirstCellY - 1;
constexpr int kRowsPerPage = kCellsPerPage / kCellsPerRow;
static_assert(kCellSlotLeft == kGridLeft);
static_assert(kCellSlotTop + kRowsPerPage * kCellStepY - 1 <= kGridBottom);

// The number (1..80) of the cell whose slot holds pixel (x, y); 0 outside
// every slot.
constexpr int CellNumberAt(int x, int y) {
    if (x < kCellSlotLeft || y < kCellSlotTop) return 0;
    const int column = (x - kCellSlotLeft) / kCellStepX;
    const int row = (y - kCellSlotTop) / kCellStepY;
    if (column >= kCellsPerRow || row >= kRowsPerPage) return 0;
    return row * kCellsPerRow + column + 1;
}

}  // namespace icondeck
