#include "gfx/planar_screen.h"

namespace icondeck {

namespace {

// Spreads bit p of a 4-bit value into 0xFF in byte p of a word.
constexpr std::uint32_t SpreadBits(std::uint8_t bits) {
    std::uint32_t word = 0;
    for (int p = 0; p < PlanarScreen::kPlaneCount; ++p) {
        if (bits & (1u << p)) word |= 0xFFu << (8 * p);
    }
    return word;
}

constexpr std::uint8_t RotateRight(std::uint8_t v, int count) {
    count &= 7;
    return static_cast<std::uint8_t>((v >> count) | (v << ((8 - count) & 7)));
}

}  // namespace

PlanarScreen::PlanarScreen() {
    Reset();
}

void PlanarScreen::Reset() {
    for (auto& plane : planes_) plane.fill(0);
    latches_.fill(0);
    sequencer_.fill(0);
    graphics_.fill(0);
    sequencer_[kMapMask] = 0x0F;
    graphics_[kColourDontCare] = 0x0F;
    graphics_[kBitMask] = 0xFF;
    Recompute();
    MarkAllChanged();
}

void PlanarScreen::SetSequencer(std::uint8_t index, std::uint8_t value) {
    sequencer_[index & 7] = value;
    Recompute();
}

void PlanarScreen::SetGraphics(std::uint8_t index, std::uint8_t value) {
    graphics_[index & 15] = value;
    Recompute();
}

std::uint8_t PlanarScreen::Sequencer(std::uint8_t index) const {
    return sequencer_[index & 7];
}
std::uint8_t PlanarScreen::Graphics(std::uint8_t index) const {
    return graphics_[index & 15];
}

void PlanarScreen::Recompute() {
    set_reset_word_ = SpreadBits(graphics_[kSetReset] & 0x0F);
    esr_word_ = SpreadBits(graphics_[kEnableSetReset] & 0x0F);
    map_mask_word_ = SpreadBits(sequencer_[kMapMask] & 0x0F);
    bit_mask_word_ = 0x01010101u * graphics_[kBitMask];
    rotate_ = graphics_[kDataRotate] & 0x07;
    function_ = (graphics_[kDataRotate] >> 3) & 0x03;
    write_mode_ = graphics_[kMode] & 0x03;
}

std::uint8_t PlanarScreen::ReadByte(std::uint16_t offset) {
    for (int p = 0; p < kPlaneCount; ++p) latches_[p] = planes_[p][offset];
    return latches_[graphics_[kReadMapSelect] & 3];
}

void PlanarScreen::WriteByte(std::uint16_t offset, std::uint8_t value) {
    std::uint32_t data;
    if (write_mode_ == 2) {
        data = SpreadBits(value & 0x0F);
    } else {
        // Write mode 0 (modes 1 and 3 are never used and behave as 0 here).
        const std::uint32_t rotated = 0x01010101u * RotateRight(value, rotate_);
        data = (rotated & ~esr_word_) | (set_reset_word_ & esr_word_);
    }
    const std::uint32_t latch = static_cast<std::uint32_t>(latches_[0]) |
                                static_cast<std::uint32_t>(latches_[1]) << 8 |
                                static_cast<std::uint32_t>(latches_[2]) << 16 |
                                static_cast<std::uint32_t>(latches_[3]) << 24;
    switch (function_) {
        case 1:
            data &= latch;
            break;
        case 2:
            data |= latch;
            break;
        case 3:
            data ^= latch;
            break;
        default:
            break;
    }
    const std::uint32_t result = (data & bit_mask_word_) | (latch & ~bit_mask_word_);
    for (int p = 0; p < kPlaneCount; ++p) {
        if (map_mask_word_ & (0xFFu << (8 * p))) {
            planes_[p][offset] = static_cast<std::uint8_t>(result >> (8 * p));
        }
    }
    if (offset < changed_first_) changed_first_ = offset;
    if (offset > changed_last_) changed_last_ = offset;
}

std::uint8_t PlanarScreen::Latch(int plane) const {
    return latches_[plane & 3];
}

bool PlanarScreen::IsAtRest() const {
    return (sequencer_[kMapMask] & 0x0F) == 0x0F && (graphics_[kEnableSetReset] & 0x0F) == 0 &&
           graphics_[kDataRotate] == 0 && graphics_[kMode] == 0 &&
           (graphics_[kColourDontCare] & 0x0F) == 0x0F && graphics_[kBitMask] == 0xFF;
}

int PlanarScreen::PixelColour(int x, int y) const {
    const std::uint16_t offset = static_cast<std::uint16_t>(y * kBytesPerRow + x / 8);
    const int bit = 7 - (x & 7);
    int colour = 0;
    for (int p = 0; p < kPlaneCount; ++p) colour |= ((planes_[p][offset] >> bit) & 1) << p;
    return colour;
}

PlanarScreen::ChangedRange PlanarScreen::TakeChanged() {
    ChangedRange range{changed_first_, changed_last_};
    changed_first_ = kNothingChanged;
    changed_last_ = 0;
    return range;
}

void PlanarScreen::MarkAllChanged() {
    changed_first_ = 0;
    changed_last_ = kPlaneBytes - 1;
}

PlanarScreen& Screen() {
    static PlanarScreen screen;
    return screen;
}

}  // namespace icondeck
