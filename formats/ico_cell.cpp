// The icon's 4-bit bitmap, taken as it stands in the file and painted pixel
// by pixel. Nothing of the file is checked: whatever lies at the bitmap's
// place is painted, so any admitted file shows as some pattern.
#include "formats/ico_cell.h"

#include "gfx/primitives.h"

namespace icondeck {

// The icon palette has red in bit 0 and blue in bit 2, the display the other
// way round; the table exchanges the two bits.
const std::uint8_t IcoColourRemap[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

void PaintIcoBitmap(std::int16_t x, std::int16_t y, IcoBitmap bitmap) {
    // Row by row as the bitmap stores them, the bottom one first; of each
    // pair of pixels the right one is set first.
    for (int row = kIconSide - 1; row >= 0; --row) {
        const auto row_y = static_cast<std::int16_t>(y + row);
        const std::uint8_t* pairs = IcoRowBytes(bitmap, row);
        for (std::size_t j = 0; j < kIcoBitmapRowBytes; ++j) {
            const auto left_x = static_cast<std::int16_t>(x + 2 * j);
            SetPixel(static_cast<std::int16_t>(left_x + 1), row_y, IcoRightColour(pairs[j]));
            SetPixel(left_x, row_y, IcoLeftColour(pairs[j]));
        }
    }
}

}  // namespace icondeck
