// The grid area between the title bar and the footer, where a page's cells
// are painted.
#pragma once

#include <cstdint>

#include "gfx/palette.h"

namespace icondeck {

// The grid's colour, behind and around the cells.
inline constexpr std::uint8_t kGridColour = kLightGrey;

// Fills the grid area in the grid's colour: an empty page.
void ClearGrid();

}  // namespace icondeck
