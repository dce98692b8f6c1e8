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
    // The bitmap is stored bottom row first; each byte holds the left pixel
    // in its high nibble. The right pixel of a pair is set first.
    for (int i = 0; i < kIconSide; ++i) {
        const auto row_y = static_cast<std::int16_t>(y + kIconSide - 1 - i);
        const std::uint8_t* row = bitmap.data() + i * kIcoBitmapRowBytes;
        for (std::size_t j = 0; j < kIcoBitmapRowBytes; ++j) {
            const unsigned b = row[j];
            const auto left_x = static_cast<std::int16_t>(x + 2 * j);
            SetPixel(static_cast<std::int16_t>(left_x + 1), row_y, IcoColourRemap[b & 0x0F]);
            SetPixel(left_x, row_y, IcoColourRemap[b >> 4]);
        }
    }
}

}  // namespace icondeck
