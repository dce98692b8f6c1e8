#include "gfx/planar_screen.h"

namespace icondeck {

using planar_detail::SpreadBits;

PlanarScreen::PlanarScreen() {
    Reset();
}

void PlanarScreen::Reset() {
    for (auto& plane : planes_) plane.fill(0);
    latch_word_ = 0;
    sequencer_.fill(0);
    graphics_.fill(0);
    sequencer_[kMapMask] = 0x0F;
    graphics_[kColourDontCare] = 0x0F;
    graphics_[kBitMask] = 0xFF;
    Recompute();
    MarkAllChanged();
}

void PlanarScreen::SetSequencer(std::uint8_t index, std::uint8_t value) {
    index &= 7;
    sequencer_[index] = value;
    if (index == kMapMask) map_mask_word_ = SpreadBits(value & 0x0F);
}

// Only the derived value of the register written is refreshed: the drawing
// loops change the Bit Mask for nearly every byte they write.
void PlanarScreen::SetGraphics(std::uint8_t index, std::uint8_t value) {
    index &= 15;
    graphics_[index] = value;
    switch (index) {
        case kSetReset:
            set_reset_word_ = SpreadBits(value & 0x0F);
            break;
        case kEnableSetReset:
            esr_word_ = SpreadBits(value & 0x0F);
            break;
        case kDataRotate:
            rotate_ = value & 0x07;
            function_ = (value >> 3) & 0x03;
            break;
        case kReadMapSelect:
            read_plane_ = value & 0x03;
            break;
        case kMode:
            write_mode_ = value & 0x03;
            break;
        case kBitMask:
            bit_mask_word_ = 0x01010101u * value;
            break;
        default:
            break;
    }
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
    read_plane_ = graphics_[kReadMapSelect] & 0x03;
}

bool PlanarScreen::IsAtRest() const {
    return (sequencer_[kMapMask] & 0x0F) == 0x0F && (graphics_[kEnableSetReset] & 0x0F) == 0 &&
           graphics_[kDataRotate] == 0 && graphics_[kMode] == 0 &&
           (graphics_[kColourDontCare] & 0x0F) == 0x0F && graphics_[kBitMask] == 0xFF;
}

int PlanarScreen::PixelColour(int x, int y) const {
    const std::uint16_t offset = static_cast<std::uint16_t>(y * kBytesPerRow + (x >> 3));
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
