// Turns rows of the planar screen into 32-bit pixels through a 16-entry table,
// for the window that shows the picture.
#pragma once

#include <cstdint>

namespace icondeck {

class PlanarScreen;

// Writes pixel rows first_row..last_row (inclusive) of the shown picture into
// out, row y at out + (y - first_row) * pitch_pixels, colour i as colours[i].
void ConvertRows(const PlanarScreen& screen, const std::uint32_t colours[16], std::uint32_t* out,
                 int pitch_pixels, int first_row, int last_row);

}  // namespace icondeck
