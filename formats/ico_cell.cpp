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

void IcoBitmapBlock(IcoBitmap bitmap, std::span<std::uint8_t> block) {
    constexpr int kPlanes = kBlockPlanes;
    constexpr std::size_t kPlaneRowBytes = BlockRowBytes(kIconSide);
    block[0] = static_cast<std::uint8_t>(kIconSide);
    block[1] = static_cast<std::uint8_t>(kIconSide >> 8);
    block[2] = static_cast<std::uint8_t>(kIconSide);
    block[3] = static_cast<std::uint8_t>(kIconSide >> 8);
    std::uint8_t* out = block.data() + kBlockHeaderBytes;
    for (int row = 0; row < kIconSide; ++row) {
        const std::uint8_t* pairs = IcoRowBytes(bitmap, row);
        std::uint8_t planes[kPlanes][kPlaneRowBytes] = {};
        for (std::size_t j = 0; j < kIcoBitmapRowBytes; ++j) {
            // Pixels 2j and 2j + 1; the leftmost pixel of a byte is its top bit.
            const std::size_t byte = j / 4;
            const unsigned left_bit = 7 - 2 * (j % 4);
            const unsigned left = IcoLeftColour(pairs[j]);
            const unsigned right = IcoRightColour(pairs[j]);
            for (int plane = 0; plane < kPlanes; ++plane) {
                planes[plane][byte] = static_cast<std::uint8_t>(
                    planes[plane][byte] | ((left >> plane) & 1u) << left_bit |
                    ((right >> plane) & 1u) << (left_bit - 1));
            }
        }
        for (int plane = 0; plane < kPlanes; ++plane) {
            for (std::size_t k = 0; k < kPlaneRowBytes; ++k) *out++ = planes[plane][k];
        }
    }
}

}  // namespace icondeck
