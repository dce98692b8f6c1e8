// Screen blocks in the planar block layout: width word (bits per plane row),
// height word, then per pixel row the row's bytes of planes 0, 1, 2 and 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sys/run_time_error.h"

namespace icondeck {

// The width and height words before the plane rows.
constexpr std::size_t kBlockHeaderBytes = 4;
constexpr int kBlockPlanes = 4;

// Bytes of one plane's part of a pixel row: ceil(w / 8).
constexpr std::size_t BlockRowBytes(int width) {
    return (static_cast<std::size_t>(width) + 7) / 8;
}
// Bytes a block of w x h pixels takes: 4 + h * 4 * ceil(w / 8).
constexpr std::size_t BlockImageSize(int width, int height) {
    return kBlockHeaderBytes +
           static_cast<std::size_t>(height) * kBlockPlanes * BlockRowBytes(width);
}

// A block's size in pixels, as its width and height words give it.
struct BlockSize {
    int width;
    int height;
};
// The words at the start of a block (zero for a buffer shorter than them).
BlockSize BlockSizeOf(std::span<const std::uint8_t> block);

// Copies the rectangle with corners (x1, y1) and (x2, y2), in any order, into
// the start of buffer. Error 5 when the buffer is too small or a corner is
// off the screen; nothing is written then.
void CaptureBlock(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  std::span<std::uint8_t> buffer, const Where& where = Where::current());
// Puts the block at the start of buffer with its top-left pixel at (x, y).
// Error 5 when either corner is off the screen, the block is empty, or it
// calls for more bytes than the buffer holds; nothing is painted then.
void PutBlock(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> buffer,
              const Where& where = Where::current());
// The colours PutBlock paints for the block at the start of buffer, row by
// row from the top, read straight from its planes (bit p of a pixel's colour
// is its bit in plane p's row), with no screen touched. Error 5 when the
// block is empty or calls for more bytes than the buffer holds.
std::vector<std::uint8_t> BlockColours(std::span<const std::uint8_t> buffer,
                                       const Where& where = Where::current());

}  // namespace icondeck
