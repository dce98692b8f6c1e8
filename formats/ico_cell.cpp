// The icon's 4-bit bitmap, taken as it stands in the file and painted pixel
// by pixel. Nothing of the file is checked: whatever lies at the bitmap's
// place is painted, so any admitted file shows as some pattern.
#include "formats/ico_cell.h"

#include <array>
#include <cstdint>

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

namespace {

// Of each byte of the bitmap (a pair of pixels), the two bits it gives to a
// byte of each plane, in that plane's byte of the word (plane 0 lowest), the
// left pixel's bit above the right one's: four bytes of the bitmap, shifted
// into place and joined, make a byte of every plane at once.
using PlaneBitPairs = std::array<std::uint32_t, 256>;

PlaneBitPairs MakePlaneBitPairs() {
    PlaneBitPairs table{};
    for (unsigned pair = 0; pair < table.size(); ++pair) {
        const unsigned left = IcoLeftColour(pair);
        const unsigned right = IcoRightColour(pair);
        std::uint32_t word = 0;
        for (int plane = 0; plane < kBlockPlanes; ++plane) {
            const unsigned bits = ((left >> plane) & 1u) << 1 | ((right >> plane) & 1u);
            word |= bits << (8 * plane);
        }
        table[pair] = word;
    }
    return table;
}

}  // namespace

void IcoBitmapBlock(IcoBitmap bitmap, std::span<std::uint8_t> block) {
    constexpr int kPlanes = kBlockPlanes;
    constexpr std::size_t kPlaneRowBytes = BlockRowBytes(kIconSide);
    constexpr std::size_t kPairsPerByte = 4;
    static_assert(kIcoBitmapRowBytes == kPairsPerByte * kPlaneRowBytes);
    static const PlaneBitPairs bit_pairs = MakePlaneBitPairs();
    block[0] = static_cast<std::uint8_t>(kIconSide);
    block[1] = static_cast<std::uint8_t>(kIconSide >> 8);
    block[2] = static_cast<std::uint8_t>(kIconSide);
    block[3] = static_cast<std::uint8_t>(kIconSide >> 8);
    std::uint8_t* out = block.data() + kBlockHeaderBytes;
    for (int row = 0; row < kIconSide; ++row) {
        const std::uint8_t* pairs = IcoRowBytes(bitmap, row);
        for (std::size_t k = 0; k < kPlaneRowBytes; ++k) {
            // Pixels 8k to 8k + 7; the leftmost pixel of a byte is its top bit.
            const std::uint8_t* four = pairs + kPairsPerByte * k;
            const std::uint32_t planes = bit_pairs[four[0]] << 6 | bit_pairs[four[1]] << 4 |
                                         bit_pairs[four[2]] << 2 | bit_pairs[four[3]];
            for (int plane = 0; plane < kPlanes; ++plane) {
                out[static_cast<std::size_t>(plane) * kPlaneRowBytes + k] =
                    static_cast<std::uint8_t>(planes >> (8 * plane));
            }
        }
        out += kPlanes * kPlaneRowBytes;
    }
}

}  // namespace icondeck
