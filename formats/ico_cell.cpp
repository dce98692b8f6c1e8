// The icon's 4-bit bitmap, taken as it stands in the file and painted pixel
// by pixel. Nothing of the file is checked: whatever lies at the bitmap's
// place is painted, so any admitted file shows as some pattern.
#include "formats/ico_cell.h"

#include <array>

#include "gfx/primitives.h"
#include "sys/file_services.h"

namespace icondeck {

// The icon palette has red in bit 0 and blue in bit 2, the display the other
// way round; the table exchanges the two bits.
const std::uint8_t IcoColourRemap[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

namespace {

constexpr std::int32_t kBitmapPosition = kIcoBitmapOffset + 1;  // counted from 1
constexpr int kSide = 32;
constexpr int kRowBytes = kSide / 2;
static_assert(kIcoBitmapBytes == kSide * kRowBytes);

}  // namespace

void PaintIcoCell(std::int16_t x, std::int16_t y) {
    std::array<std::uint8_t, kIcoBitmapBytes> bitmap{};
    ReadBlock(kEntryFileNumber, kBitmapPosition, bitmap.data(),
              static_cast<std::uint16_t>(bitmap.size()));
    PaintIcoBitmap(x, y, bitmap);
}

void PaintIcoBitmap(std::int16_t x, std::int16_t y, IcoBitmap bitmap) {
    // The bitmap is stored bottom row first; each byte holds the left pixel
    // in its high nibble.
    for (int i = 0; i < kSide; ++i) {
        const auto row_y = static_cast<std::int16_t>(y + kSide - 1 - i);
        for (int j = 0; j < kRowBytes; ++j) {
            const unsigned b = bitmap[i * kRowBytes + j];
            const auto left_x = static_cast<std::int16_t>(x + 2 * j);
            SetPixel(static_cast<std::int16_t>(left_x + 1), row_y, IcoColourRemap[b & 0x0F]);
            SetPixel(left_x, row_y, IcoColourRemap[b >> 4]);
        }
    }
}

}  // namespace icondeck
