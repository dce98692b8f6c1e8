// Planes to 32-bit pixels. A plane byte holds 8 pixels; a 256-entry table
// spreads its bits into one byte per pixel, so four lookups and shifts give
// the 8 colour indices of a byte column at once, and each pixel costs one
// lookup in the colour table.
#include "gfx/frame_conversion.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "gfx/planar_screen.h"

namespace icondeck {

namespace {

// Byte i of entry b is bit (7 - i) of b: pixel i from the left in byte i.
constexpr std::array<std::uint64_t, 256> kSpreadPixels = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint64_t word = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if (b & (0x80u >> i)) word |= std::uint64_t{1} << (8 * i);
        }
        table[b] = word;
    }
    return table;
}();

}  // namespace

void ConvertRows(const PlanarScreen& screen, const std::uint32_t colours[16], std::uint32_t* out,
                 int pitch_pixels, int first_row, int last_row) {
    const std::uint8_t* plane0 = screen.Plane(0);
    const std::uint8_t* plane1 = screen.Plane(1);
    const std::uint8_t* plane2 = screen.Plane(2);
    const std::uint8_t* plane3 = screen.Plane(3);
    std::uint32_t palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = colours[i];

    for (int y = first_row; y <= last_row; ++y) {
        std::uint32_t* pixel = out + static_cast<std::ptrdiff_t>(y - first_row) * pitch_pixels;
        const unsigned row_offset = static_cast<unsigned>(y * PlanarScreen::kBytesPerRow);
        for (int column = 0; column < PlanarScreen::kBytesPerRow; ++column) {
            const unsigned o = (row_offset + static_cast<unsigned>(column)) & 0xFFFFu;
            const std::uint64_t indices = kSpreadPixels[plane0[o]] | kSpreadPixels[plane1[o]] << 1 |
                                          kSpreadPixels[plane2[o]] << 2 |
                                          kSpreadPixels[plane3[o]] << 3;
            for (int i = 0; i < 8; ++i) pixel[i] = palette[(indices >> (8 * i)) & 0x0F];
            pixel += 8;
        }
    }
}

}  // namespace icondeck
