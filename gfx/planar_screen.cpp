/*
 * Holds the planar display model's reset, bulk runs, state queries and record of changed offsets.
 * Registers are kept raw in two arrays and again as derived words with one byte per plane; writes
 * work from the derived words, so both forms must stay in step. ReadWriteRun leaves the planes and
 * latches as byte-by-byte access would, and widens the changed range that TakeChanged later hands
 * out and empties.
 */
#include "gfx/planar_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

namespace icondeck {

using planar_detail::SpreadBits;

PlanarScreen::PlanarScreen() {
    Reset();
}

// Setting the flag makes Reset skip the clearing, so this is valid only for an object whose
// storage already starts as zeros.
PlanarScreen::PlanarScreen(InZeroStorage) : planes_clear_(true) {
    Reset();
}

void PlanarScreen::Reset() {
    if (!planes_clear_) {
        for (auto& plane : planes_) plane.fill(0);
        planes_clear_ = true;
    }
    latch_word_ = 0;
    sequencer_.fill(0);
    graphics_.fill(0);
    // These stores bypass the setters, so the derived words are stale until Recompute runs.
    sequencer_[kMapMask] = 0x0F;
    graphics_[kColourDontCare] = 0x0F;
    graphics_[kBitMask] = 0xFF;
    Recompute();
    MarkAllChanged();
}

std::uint8_t PlanarScreen::Sequencer(std::uint8_t index) const {
    return sequencer_[index & 7];
}
std::uint8_t PlanarScreen::Graphics(std::uint8_t index) const {
    return graphics_[index & 15];
}

void PlanarScreen::RefuseWriteMode(unsigned mode) {
    throw std::logic_error("write mode " + std::to_string(mode) +
                           " is not modelled by the planar screen");
}

void PlanarScreen::Recompute() {
    // For example, Enable Set/Reset 0x05 spreads to 0x00FF00FF, leaving planes 1 and 3 to the
    // CPU's byte.
    const std::uint32_t enabled = SpreadBits(graphics_[kEnableSetReset] & 0x0F);
    cpu_planes_word_ = ~enabled;
    set_reset_data_word_ = SpreadBits(graphics_[kSetReset] & 0x0F) & enabled;
    map_mask_word_ = SpreadBits(sequencer_[kMapMask] & 0x0F);
    bit_mask_word_ = 0x01010101u * graphics_[kBitMask];
    rotate_ = graphics_[kDataRotate] & 0x07;
    function_ = (graphics_[kDataRotate] >> 3) & 0x03;
    write_mode_ = graphics_[kMode] & 0x03;
    read_plane_ = graphics_[kReadMapSelect] & 0x03;
}

void PlanarScreen::ReadWriteRun(std::uint16_t offset, int count, int step, std::uint8_t value) {
    if (count <= 0) return;
    const std::uint32_t data = DataWord(value);
    const std::uint32_t bit_mask = bit_mask_word_;
    const std::uint32_t map_mask = map_mask_word_;
    const unsigned function = function_;
    // Kept in 32 bits so that a run past the plane's end shows: 65530 + 10 gives 65540, which goes
    // to the wrapping loop below.
    const std::uint32_t end = std::uint32_t{offset} + static_cast<std::uint32_t>(count);
    if (step == 1 && function == 0 && bit_mask == 0xFFFFFFFFu && end <= kPlaneBytes) {
        // Replace through a full Bit Mask: every byte becomes the data, so the
        // reads matter only for the latches, which end up holding the last
        // byte as it was before its write.
        const auto last = static_cast<std::uint16_t>(end - 1);
        // Must come before the fill, which would overwrite the old bytes the latches have to hold.
        latch_word_ = LoadPlanes(last);
        bool changed = false;
        for (int p = 0; p < kPlaneCount; ++p) {
            if (map_mask & (0xFFu << (8 * p))) {
                std::uint8_t* bytes = planes_[p].data() + offset;
                const auto value = static_cast<std::uint8_t>(data >> (8 * p));
                changed = changed || std::any_of(bytes, bytes + count,
                                                 [value](std::uint8_t b) { return b != value; });
                std::memset(bytes, value, static_cast<std::size_t>(count));
            }
        }
        // A fill that leaves every byte as it stood shows nothing new.
        if (!changed) return;
        planes_clear_ = false;
        // The whole run is added to the range, even if only some of its bytes differed.
        if (offset < changed_first_) changed_first_ = offset;
        if (last > changed_last_) changed_last_ = last;
        return;
    }
    std::uint32_t latch = latch_word_;
    std::uint32_t first = changed_first_;
    std::uint32_t last = changed_last_;
    std::uint16_t o = offset;
    bool wrote = false;
    for (int i = 0; i < count; ++i) {
        latch = LoadPlanes(o);
        StorePlanes(o, Combine(data, latch, function, bit_mask), map_mask);
        // Planes are read back because the Map Mask may have kept part of the combined word out.
        if (LoadPlanes(o) != latch) {
            wrote = true;
            if (o < first) first = o;
            if (o > last) last = o;
        }
        // The cast wraps modulo 65,536: offset 40 with step -80 goes to 65496.
        o = static_cast<std::uint16_t>(o + step);
    }
    latch_word_ = latch;
    changed_first_ = first;
    changed_last_ = last;
    if (wrote) planes_clear_ = false;
}

bool PlanarScreen::IsAtRest() const {
    return (sequencer_[kMapMask] & 0x0F) == 0x0F && (graphics_[kEnableSetReset] & 0x0F) == 0 &&
           graphics_[kDataRotate] == 0 && graphics_[kMode] == 0 &&
           (graphics_[kColourDontCare] & 0x0F) == 0x0F && graphics_[kBitMask] == 0xFF;
}

int PlanarScreen::PixelColour(int x, int y) const {
    // Pixel (10, 1) is at offset 81, bit 5; plane p supplies bit p of the colour.
    const std::uint16_t offset = static_cast<std::uint16_t>(y * kBytesPerRow + (x >> 3));
    const int bit = 7 - (x & 7);
    int colour = 0;
    for (int p = 0; p < kPlaneCount; ++p) colour |= ((planes_[p][offset] >> bit) & 1) << p;
    return colour;
}

PlanarScreen::ChangedRange PlanarScreen::TakeChanged() {
    ChangedRange range{changed_first_, changed_last_};
    // First above last means empty, and lets the next changed offset replace both bounds by plain
    // comparison.
    changed_first_ = kNothingChanged;
    changed_last_ = 0;
    return range;
}

void PlanarScreen::MarkAllChanged() {
    changed_first_ = 0;
    // Covers the full plane, so the range can reach beyond kShownBytes.
    changed_last_ = kPlaneBytes - 1;
}

PlanarScreen& Screen() {
    // Built on the first call; static storage supplies the zeroed planes this constructor relies
    // on.
    static PlanarScreen screen{PlanarScreen::InZeroStorage{}};
    return screen;
}

}  // namespace icondeck
