// Feeds any byte string to the two cell renderers as the file they read: as
// a .BAX file through the load and the put, and as an icon through the
// icon painter, both from memory. A run-time error is an expected outcome;
// a crash, a read or write out of bounds, registers left out of their rest
// state, or a put block that does not read back as the file gave it is a
// fault.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "formats/bax_cell.h"
#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/ico_cell.h"
#include "formats/ico_layout.h"
#include "gfx/planar_screen.h"
#include "sys/run_time_error.h"

namespace {

using namespace icondeck;

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Paints the input as the .BAX view paints a file; a block that was put
// must capture back to the payload bytes the file's length word names, with
// zero after them, as they stood in the fresh load buffer.
void PaintAsBaxCell(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> file) {
    BlockSize put{};
    try {
        put = PaintBaxImage(x, y, file);
    } catch (const RunTimeError&) {
        Check(Screen().IsAtRest());
        return;
    }
    Check(Screen().IsAtRest());
    // A load that worked had the whole header and the whole payload.
    const std::size_t length = file[kBaxLengthOffset] | file[kBaxLengthOffset + 1] << 8;
    Check(kBaxHeaderBytes + length <= file.size());
    const auto loaded = [&](std::size_t i) -> unsigned {
        return i < length ? file[kBaxHeaderBytes + i] : 0;
    };
    const int width = static_cast<int>(loaded(0) | loaded(1) << 8);
    const int height = static_cast<int>(loaded(2) | loaded(3) << 8);
    Check(put.width == width && put.height == height);
    CaptureBuffer captured;
    CaptureBlock(x, y, static_cast<std::int16_t>(x + width - 1),
                 static_cast<std::int16_t>(y + height - 1), captured.Bytes());
    const std::size_t n = BlockRowBytes(width);
    const unsigned last_mask = (0xFF00u >> (((width - 1) % 8) + 1)) & 0xFF;
    const std::size_t size = BlockImageSize(width, height);
    for (std::size_t i = 0; i < size; ++i) {
        // Bits beyond the width are not part of the picture.
        const bool last_of_row = i >= kBlockHeaderBytes && (i - kBlockHeaderBytes) % n == n - 1;
        const unsigned mask = last_of_row ? last_mask : 0xFF;
        Check((loaded(i) & mask) == (captured.Bytes()[i] & mask));
    }
}

// Paints the input as the icon view paints a file, its bytes at the
// bitmap's place with zero beyond its end; every pixel of the square must
// show its nibble through the colour table.
void PaintAsIcon(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> file) {
    std::array<std::uint8_t, kIcoBitmapBytes> bitmap{};
    if (file.size() > kIcoBitmapOffset) {
        const auto bytes = file.subspan(kIcoBitmapOffset);
        std::copy_n(bytes.begin(), std::min(bytes.size(), bitmap.size()), bitmap.begin());
    }
    PaintIcoBitmap(x, y, bitmap);
    Check(Screen().IsAtRest());
    for (int r = 0; r < kIconSide; ++r) {
        const std::uint8_t* row = bitmap.data() + kIcoBitmapRowBytes * (kIconSide - 1 - r);
        for (int c = 0; c < kIconSide; ++c) {
            const unsigned byte = row[c / 2];
            const unsigned index = c % 2 == 0 ? byte >> 4 : byte & 15;
            Check(Screen().PixelColour(x + c, y + r) == IcoColourRemap[index]);
        }
    }
}

}  // namespace

// An input that ends before the bitmap's place paints the same all-black
// square as every other such input; it is painted and checked once, here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PaintAsIcon(3, 5, {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    // Positions from the input's length, so the put meets every alignment
    // and the screen's edges.
    const auto x = static_cast<std::int16_t>(size * 7 % 640);
    const auto y = static_cast<std::int16_t>(size * 13 % 480);
    PaintAsBaxCell(x, y, file);
    if (file.size() > kIcoBitmapOffset) {
        PaintAsIcon(static_cast<std::int16_t>(x % 609), static_cast<std::int16_t>(y % 449), file);
    }
    return 0;
}
