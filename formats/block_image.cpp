// Screen blocks in the planar layout, moved through the adapter's registers:
// a capture reads one plane at a time through Read Map Select, a put writes
// one plane at a time through the Map Mask, with the Bit Mask keeping the
// pixels outside the rectangle in the partly covered edge bytes. A block that
// does not start on a byte boundary is shifted across the screen bytes.
#include "formats/block_image.h"

#include <algorithm>
#include <cstdlib>

#include "gfx/planar_screen.h"

namespace icondeck {

namespace {

constexpr int kRowBytes = PlanarScreen::kBytesPerRow;
static_assert(kBlockPlanes == PlanarScreen::kPlaneCount);

unsigned Word(std::span<const std::uint8_t> buffer, std::size_t at) {
    return buffer[at] | static_cast<unsigned>(buffer[at + 1]) << 8;
}

bool OnScreen(int x, int y) {
    return x >= 0 && x < PlanarScreen::kWidth && y >= 0 && y < PlanarScreen::kHeight;
}

}  // namespace

BlockSize BlockSizeOf(std::span<const std::uint8_t> block) {
    if (block.size() < kBlockHeaderBytes) return {0, 0};
    return {static_cast<int>(Word(block, 0)), static_cast<int>(Word(block, 2))};
}

void CaptureBlock(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  std::span<std::uint8_t> buffer, const Where& where) {
    // The system only captures cells; a rectangle reaching off the screen is
    // refused rather than read from the wrapped display memory.
    if (!OnScreen(x1, y1) || !OnScreen(x2, y2))
        throw RunTimeError(ErrorNumber::IllegalFunctionCall, where);
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    const int width = std::abs(x2 - x1) + 1;
    const int height = std::abs(y2 - y1) + 1;
    const int n = static_cast<int>(BlockRowBytes(width));
    if (buffer.size() < BlockImageSize(width, height))
        throw RunTimeError(ErrorNumber::IllegalFunctionCall, where);

    buffer[0] = static_cast<std::uint8_t>(width);
    buffer[1] = static_cast<std::uint8_t>(width >> 8);
    buffer[2] = static_cast<std::uint8_t>(height);
    buffer[3] = static_cast<std::uint8_t>(height >> 8);

    PlanarScreen& screen = Screen();
    const auto reads = screen.PlaneReads();
    const int shift = left % 8;
    // Screen bytes that hold pixels left .. left + width - 1 of a row.
    const int span = (shift + width + 7) / 8;
    const unsigned last_mask = (0xFF00u >> (((width - 1) % 8) + 1)) & 0xFF;
    std::uint8_t* out = buffer.data() + kBlockHeaderBytes;
    for (int row = 0; row < height; ++row) {
        const auto first = static_cast<std::uint16_t>((top + row) * kRowBytes + left / 8);
        for (int plane = 0; plane < PlanarScreen::kPlaneCount; ++plane) {
            screen.SelectReadPlane(plane);
            unsigned carry = screen.ReadByte(first);
            for (int k = 0; k < n; ++k) {
                const unsigned next =
                    k + 1 < span ? screen.ReadByte(static_cast<std::uint16_t>(first + k + 1)) : 0;
                out[k] = static_cast<std::uint8_t>(((carry << shift) | (next >> (8 - shift))));
                carry = next;
            }
            out[n - 1] = static_cast<std::uint8_t>(out[n - 1] & last_mask);
            out += n;
        }
    }
}

void PutBlock(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> buffer,
              const Where& where) {
    if (buffer.size() < kBlockHeaderBytes)
        throw RunTimeError(ErrorNumber::IllegalFunctionCall, where);
    const auto [width, height] = BlockSizeOf(buffer);
    if (width == 0 || height == 0) throw RunTimeError(ErrorNumber::IllegalFunctionCall, where);
    // The whole rectangle must be on the screen: the far corner as the block
    // asks, and the near corner too, so that nothing lands in wrapped memory.
    if (!OnScreen(x, y) || !OnScreen(x + width - 1, y + height - 1))
        throw RunTimeError(ErrorNumber::IllegalFunctionCall, where);
    // Never read past the end of the buffer, whatever the block's words say.
    if (buffer.size() < BlockImageSize(width, height))
        throw RunTimeError(ErrorNumber::IllegalFunctionCall, where);

    PlanarScreen& screen = Screen();
    const auto writes = screen.PlaneWrites();

    const int n = static_cast<int>(BlockRowBytes(width));
    const int shift = x % 8;
    const int span = (shift + width + 7) / 8;
    // Pixels of the first and last screen byte that belong to the rectangle.
    const unsigned end_bit = (shift + width - 1) % 8;
    unsigned first_mask = 0xFFu >> shift;
    unsigned last_mask = (0xFF00u >> (end_bit + 1)) & 0xFF;
    if (span == 1) first_mask = last_mask = first_mask & last_mask;

    unsigned bit_mask = 0xFF;
    const std::uint8_t* in = buffer.data() + kBlockHeaderBytes;
    for (int row = 0; row < height; ++row) {
        const auto first = static_cast<std::uint16_t>((y + row) * kRowBytes + x / 8);
        for (int plane = 0; plane < PlanarScreen::kPlaneCount; ++plane) {
            screen.SelectWritePlane(plane);
            unsigned previous = 0;
            for (int j = 0; j < span; ++j) {
                const unsigned current = j < n ? in[j] : 0;
                const auto value =
                    static_cast<std::uint8_t>((previous << (8 - shift)) | (current >> shift));
                previous = current;
                const unsigned mask = j == 0 ? first_mask : j == span - 1 ? last_mask : 0xFF;
                if (mask != bit_mask) {
                    bit_mask = mask;
                    screen.SetBitMask(static_cast<std::uint8_t>(mask));
                }
                const auto offset = static_cast<std::uint16_t>(first + j);
                screen.ReadByte(offset);
                screen.WriteByte(offset, value);
            }
            in += n;
        }
    }
}

std::vector<std::uint8_t> BlockColours(std::span<const std::uint8_t> buffer, const Where& where) {
    const auto [width, height] = BlockSizeOf(buffer);
    if (width == 0 || height == 0 || buffer.size() < BlockImageSize(width, height))
        throw RunTimeError(ErrorNumber::IllegalFunctionCall, where);
    const std::size_t n = BlockRowBytes(width);
    const auto pixels = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> colours(pixels * static_cast<std::size_t>(height));
    const std::uint8_t* in = buffer.data() + kBlockHeaderBytes;
    std::uint8_t* out = colours.data();
    for (int row = 0; row < height; ++row) {
        for (std::size_t x = 0; x < pixels; ++x) {
            const unsigned bit = 7 - x % 8;
            unsigned colour = 0;
            for (int plane = 0; plane < kBlockPlanes; ++plane) {
                colour |= (in[static_cast<std::size_t>(plane) * n + x / 8] >> bit & 1u) << plane;
            }
            *out++ = static_cast<std::uint8_t>(colour);
        }
        in += kBlockPlanes * n;
    }
    return colours;
}

}  // namespace icondeck
