// The model of the 640 x 480, 16-colour planar display: four 64 KB bit planes,
// four latches and the sequencer / graphics-controller registers that decide
// how a byte written by the CPU reaches the planes.
//
// Every write is a read-modify-write through the latches: reading an offset
// loads all four latches, and writing combines the data byte (chosen by the
// write mode, Set/Reset and rotate) with the latches by the function, keeps
// the latch bits outside the Bit Mask, and stores into the planes enabled by
// the Map Mask. What a write needs is precomputed when a register changes, so
// the per-byte path stays a handful of operations.
//
// Drawing code does not spell out register writes: it takes one of the named
// set-ups below (colour writes, Set/Reset fills, latch copies, plane writes,
// plane reads), each of which programs its registers on top of the rest state
// and hands back a guard that returns the registers to rest when the
// operation ends, on every way out of it. Within a set-up only the Bit Mask
// and the chosen plane change from byte to byte.
//
// The model implements write modes 0 and 2, the only ones the program uses;
// a write of the Mode register that asks for write mode 1 or 3 is refused
// with std::logic_error rather than drawn as something else.
#pragma once

#include <array>
#include <cstdint>

namespace icondeck {

class PlanarScreen {
  public:
    static constexpr int kPlaneCount = 4;
    static constexpr int kPlaneBytes = 65536;
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kBytesPerRow = 80;
    static constexpr int kShownBytes = kBytesPerRow * kHeight;  // offsets 0..38399

    // Sequencer register indices (port 0x3C4/0x3C5).
    static constexpr std::uint8_t kMapMask = 2;
    // Graphics-controller register indices (port 0x3CE/0x3CF).
    static constexpr std::uint8_t kSetReset = 0;
    static constexpr std::uint8_t kEnableSetReset = 1;
    static constexpr std::uint8_t kDataRotate = 3;  // bits 0-2 rotate, bits 3-4 function
    static constexpr std::uint8_t kReadMapSelect = 4;
    static constexpr std::uint8_t kMode = 5;  // bits 0-1 write mode, bit 3 read mode
    static constexpr std::uint8_t kColourDontCare = 7;
    static constexpr std::uint8_t kBitMask = 8;

    // Data Rotate / Function Select values: how the data meets the latches.
    static constexpr std::uint8_t kReplaceFunction = 0x00;
    static constexpr std::uint8_t kXorFunction = 0x18;

    // A screen reset (see Reset). The program's own is Screen().
    PlanarScreen();
    PlanarScreen(const PlanarScreen&) = delete;
    PlanarScreen& operator=(const PlanarScreen&) = delete;

    // Holds a set-up for one drawing operation and returns the registers to
    // rest when it goes out of scope.
    class [[nodiscard]] RestGuard {
      public:
        ~RestGuard();
        RestGuard(const RestGuard&) = delete;
        RestGuard& operator=(const RestGuard&) = delete;

      private:
        friend class PlanarScreen;
        // What the set-up changed from the rest state, and so what goes back.
        enum class Undo { Everything, PlaneReads, ColourWrites, ColourWritesAndFunction };
        RestGuard(PlanarScreen& screen, Undo undo) : screen_(screen), undo_(undo) {}
        PlanarScreen& screen_;
        Undo undo_;
    };

    // The set-ups start from the rest state (all four planes enabled, full
    // Bit Mask, replace) and program only what differs from it.
    //
    // Write mode 2: the low four bits of a written value are a colour for
    // the Bit Mask's pixels, combined with the latches by the function
    // (replace, or XOR to invert).
    RestGuard ColourWrites(std::uint8_t function = kReplaceFunction);
    // Write mode 0 with every plane taking Set/Reset: a write gives the Bit
    // Mask's pixels the colour, combined with the latches as data_rotate (the
    // Data Rotate / Function Select value) says, whatever the value written.
    RestGuard SetResetFills(std::uint8_t colour, std::uint8_t data_rotate);
    // Bit Mask 0: a write stores the latches unchanged, so a read and a
    // write copy all four planes of a byte.
    RestGuard LatchCopies();
    // Write mode 0, no Set/Reset, replace: a write stores the byte as it is
    // into the planes that SelectWritePlane chose.
    RestGuard PlaneWrites();
    // Reads return the byte of the plane that SelectReadPlane chose; plane 0
    // is selected again at the end, as the mode switch leaves it.
    RestGuard PlaneReads();

    void SetBitMask(std::uint8_t pixels) { SetGraphics(kBitMask, pixels); }
    void SelectWritePlane(int plane) {
        SetSequencer(kMapMask, static_cast<std::uint8_t>(1u << (plane & 3)));
    }
    void SelectReadPlane(int plane) {
        SetGraphics(kReadMapSelect, static_cast<std::uint8_t>(plane & 3));
    }

    // Every byte of every plane 0, latches 0, registers at their rest values,
    // the whole shown area marked changed. Planes that no write has changed
    // since they were last cleared are not cleared again, so a process that
    // never draws never touches their 256 KB.
    void Reset();

    void SetSequencer(std::uint8_t index, std::uint8_t value);
    void SetGraphics(std::uint8_t index, std::uint8_t value);
    std::uint8_t Sequencer(std::uint8_t index) const;
    std::uint8_t Graphics(std::uint8_t index) const;

    // Loads the four latches from the offset and returns the byte of the plane
    // chosen by Read Map Select.
    std::uint8_t ReadByte(std::uint16_t offset);
    // Writes through the latches: the data byte that the write mode, Set/Reset
    // and rotate make of value, combined with the latches by the function,
    // the Bit Mask's pixels only, into the planes of the Map Mask.
    void WriteByte(std::uint16_t offset, std::uint8_t value);
    // ReadByte then WriteByte(value) at count offsets, the first at offset and
    // each next one step bytes on (modulo 65,536): the same accesses in the
    // same order as that loop, with the registers held in locals.
    void ReadWriteRun(std::uint16_t offset, int count, int step, std::uint8_t value);

    std::uint8_t Latch(int plane) const;
    // Puts every register that has a rest value back to it: Map Mask 0x0F,
    // Enable Set/Reset 0, replace with no rotate, write and read mode 0,
    // Colour Don't Care 0x0F, Bit Mask 0xFF. This is the state that every
    // drawing operation expects on entry and leaves on exit. Set/Reset and
    // Read Map Select have no rest value and keep theirs.
    void ReturnToRest();
    // True when the registers hold the rest state that the primitives expect
    // between operations (Set/Reset and Read Map Select are free).
    bool IsAtRest() const;

    // Direct plane access for showing the picture and for tests; it bypasses
    // the latches and registers.
    const std::uint8_t* Plane(int plane) const { return planes_[plane].data(); }
    int PixelColour(int x, int y) const;

    // Range of display offsets written since the last TakeChanged(), for
    // presenting only what changed. Empty when first > last.
    struct ChangedRange {
        std::uint32_t first;
        std::uint32_t last;
    };
    ChangedRange TakeChanged();
    bool HasChanges() const { return changed_first_ <= changed_last_; }
    void MarkAllChanged();

  private:
    // The program's screen (Screen()) lives in static storage, whose bytes
    // start as 0: its planes are clear without being written, and their
    // pages are not taken from the system until drawn on.
    friend PlanarScreen& Screen();
    struct InZeroStorage {};
    explicit PlanarScreen(InZeroStorage);

    void Recompute();
    [[noreturn]] static void RefuseWriteMode(unsigned mode);
    // The data byte of each plane, before it meets the latches.
    std::uint32_t DataWord(std::uint8_t value) const;
    // The data combined with the latches by the function, kept only where the
    // Bit Mask is set; elsewhere the latch stands.
    static std::uint32_t Combine(std::uint32_t data, std::uint32_t latch, unsigned function,
                                 std::uint32_t bit_mask);
    std::uint32_t LoadPlanes(std::uint16_t offset) const;
    void StorePlanes(std::uint16_t offset, std::uint32_t word, std::uint32_t map_mask);

    // No initialiser: cleared by the constructors (see above).
    std::array<std::array<std::uint8_t, kPlaneBytes>, kPlaneCount> planes_;
    // No byte of any plane differs from 0.
    bool planes_clear_ = false;
    std::array<std::uint8_t, 8> sequencer_{};
    std::array<std::uint8_t, 16> graphics_{};

    // The four latches, plane p in byte p.
    std::uint32_t latch_word_ = 0;
    // Precomputed from the registers.
    // Write mode 0: the planes that take the written byte (those without
    // Enable Set/Reset), and the Set/Reset bytes of the planes that take
    // Set/Reset instead, both spread over the four plane bytes. Each is
    // refreshed when Set/Reset or Enable Set/Reset is written.
    std::uint32_t cpu_planes_word_ = 0xFFFFFFFFu;
    std::uint32_t set_reset_data_word_ = 0;
    std::uint32_t map_mask_word_ = 0;  // Map Mask spread likewise
    std::uint32_t bit_mask_word_ = 0;  // Bit Mask in every plane byte
    std::uint8_t rotate_ = 0;
    std::uint8_t function_ = 0;
    std::uint8_t write_mode_ = 0;
    std::uint8_t read_plane_ = 0;

    static constexpr std::uint32_t kNothingChanged = 0xFFFFFFFFu;
    std::uint32_t changed_first_ = kNothingChanged;
    std::uint32_t changed_last_ = 0;
};

// The byte path and the register writes are inline: every primitive goes
// through them once or twice per byte.

namespace planar_detail {

// Bit p of a 4-bit value spread to 0xFF in byte p of a word.
constexpr std::uint32_t SpreadBits(unsigned bits) {
    std::uint32_t word = 0;
    for (int p = 0; p < PlanarScreen::kPlaneCount; ++p) {
        if (bits & (1u << p)) word |= 0xFFu << (8 * p);
    }
    return word;
}

inline constexpr std::array<std::uint32_t, 16> kSpread = [] {
    std::array<std::uint32_t, 16> table{};
    for (unsigned i = 0; i < 16; ++i) table[i] = SpreadBits(i);
    return table;
}();

}  // namespace planar_detail

inline std::uint32_t PlanarScreen::LoadPlanes(std::uint16_t offset) const {
    return static_cast<std::uint32_t>(planes_[0][offset]) |
           static_cast<std::uint32_t>(planes_[1][offset]) << 8 |
           static_cast<std::uint32_t>(planes_[2][offset]) << 16 |
           static_cast<std::uint32_t>(planes_[3][offset]) << 24;
}

inline void PlanarScreen::StorePlanes(std::uint16_t offset, std::uint32_t word,
                                      std::uint32_t map_mask) {
    if (map_mask == 0xFFFFFFFFu) {
        planes_[0][offset] = static_cast<std::uint8_t>(word);
        planes_[1][offset] = static_cast<std::uint8_t>(word >> 8);
        planes_[2][offset] = static_cast<std::uint8_t>(word >> 16);
        planes_[3][offset] = static_cast<std::uint8_t>(word >> 24);
        return;
    }
    for (int p = 0; p < kPlaneCount; ++p) {
        if (map_mask & (0xFFu << (8 * p))) {
            planes_[p][offset] = static_cast<std::uint8_t>(word >> (8 * p));
        }
    }
}

inline std::uint32_t PlanarScreen::DataWord(std::uint8_t value) const {
    if (write_mode_ == 2) return planar_detail::kSpread[value & 0x0F];
    // Write mode 0; the Mode register never holds another.
    const unsigned rotated = ((value >> rotate_) | (value << ((8 - rotate_) & 7))) & 0xFFu;
    return ((0x01010101u * rotated) & cpu_planes_word_) | set_reset_data_word_;
}

inline std::uint32_t PlanarScreen::Combine(std::uint32_t data, std::uint32_t latch,
                                           unsigned function, std::uint32_t bit_mask) {
    switch (function) {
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
    return (data & bit_mask) | (latch & ~bit_mask);
}

inline void PlanarScreen::SetSequencer(std::uint8_t index, std::uint8_t value) {
    index &= 7;
    sequencer_[index] = value;
    if (index == kMapMask) map_mask_word_ = planar_detail::SpreadBits(value & 0x0F);
}

// Only the derived value of the register written is refreshed: the drawing
// loops change the Bit Mask for nearly every byte they write.
inline void PlanarScreen::SetGraphics(std::uint8_t index, std::uint8_t value) {
    index &= 15;
    // Write modes 1 and 3 are those with bit 0 set; the register keeps what
    // it held.
    if (index == kMode && (value & 0x01)) RefuseWriteMode(value & 0x03);
    graphics_[index] = value;
    switch (index) {
        case kSetReset:
        case kEnableSetReset: {
            const std::uint32_t enabled = planar_detail::kSpread[graphics_[kEnableSetReset] & 0x0F];
            cpu_planes_word_ = ~enabled;
            set_reset_data_word_ = planar_detail::kSpread[graphics_[kSetReset] & 0x0F] & enabled;
            break;
        }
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

inline std::uint8_t PlanarScreen::ReadByte(std::uint16_t offset) {
    latch_word_ = LoadPlanes(offset);
    return planes_[read_plane_][offset];
}

inline void PlanarScreen::WriteByte(std::uint16_t offset, std::uint8_t value) {
    const std::uint32_t before = LoadPlanes(offset);
    StorePlanes(offset, Combine(DataWord(value), latch_word_, function_, bit_mask_word_),
                map_mask_word_);
    // A byte written as it stood shows nothing new: painting a picture again
    // over itself asks for no frame.
    if (LoadPlanes(offset) == before) return;
    planes_clear_ = false;
    if (offset < changed_first_) changed_first_ = offset;
    if (offset > changed_last_) changed_last_ = offset;
}

inline void PlanarScreen::ReturnToRest() {
    SetSequencer(kMapMask, 0x0F);
    SetGraphics(kEnableSetReset, 0x00);
    SetGraphics(kDataRotate, 0x00);
    SetGraphics(kMode, 0x00);
    SetGraphics(kColourDontCare, 0x0F);
    SetGraphics(kBitMask, 0xFF);
}

// Colour writes change only the Mode, the Bit Mask and perhaps the function
// from the rest state, so only those go back: an icon is painted one pixel
// at a time, each pixel an operation of its own. Every other set-up puts the
// whole rest state back.
inline PlanarScreen::RestGuard::~RestGuard() {
    switch (undo_) {
        case Undo::ColourWritesAndFunction:
            screen_.SetGraphics(kDataRotate, kReplaceFunction);
            [[fallthrough]];
        case Undo::ColourWrites:
            screen_.SetGraphics(kBitMask, 0xFF);
            screen_.SetGraphics(kMode, 0x00);
            return;
        case Undo::PlaneReads:
            screen_.SelectReadPlane(0);
            [[fallthrough]];
        case Undo::Everything:
            screen_.ReturnToRest();
            return;
    }
}

inline PlanarScreen::RestGuard PlanarScreen::ColourWrites(std::uint8_t function) {
    SetGraphics(kMode, 0x02);
    if (function == kReplaceFunction) return RestGuard(*this, RestGuard::Undo::ColourWrites);
    SetGraphics(kDataRotate, function);
    return RestGuard(*this, RestGuard::Undo::ColourWritesAndFunction);
}

inline PlanarScreen::RestGuard PlanarScreen::SetResetFills(std::uint8_t colour,
                                                           std::uint8_t data_rotate) {
    SetGraphics(kMode, 0x00);
    SetGraphics(kSetReset, colour);
    SetGraphics(kDataRotate, data_rotate);
    SetGraphics(kEnableSetReset, 0x0F);
    return RestGuard(*this, RestGuard::Undo::Everything);
}

inline PlanarScreen::RestGuard PlanarScreen::LatchCopies() {
    SetGraphics(kBitMask, 0x00);
    return RestGuard(*this, RestGuard::Undo::Everything);
}

inline PlanarScreen::RestGuard PlanarScreen::PlaneWrites() {
    SetGraphics(kMode, 0x00);
    SetGraphics(kEnableSetReset, 0x00);
    SetGraphics(kDataRotate, kReplaceFunction);
    return RestGuard(*this, RestGuard::Undo::Everything);
}

inline PlanarScreen::RestGuard PlanarScreen::PlaneReads() {
    return RestGuard(*this, RestGuard::Undo::PlaneReads);
}

inline std::uint8_t PlanarScreen::Latch(int plane) const {
    return static_cast<std::uint8_t>(latch_word_ >> (8 * (plane & 3)));
}

// The display's model: the one planar screen the whole program draws on.
PlanarScreen& Screen();

}  // namespace icondeck
