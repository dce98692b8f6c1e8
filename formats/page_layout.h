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

}  // namespace icondeck
