#include "gfx/planar_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "gfx/primitives.h"
#include "gfx_test_support.h"

namespace icondeck {
namespace {

using gfx_test::PokePlanes;
using Bytes = std::array<std::uint8_t, 4>;

// Latches are loaded from one offset and written to another, so a result that used the target's
// own bytes would differ from the expected one.
constexpr std::uint16_t kSource = 1000;
constexpr std::uint16_t kTarget = 2000;

Bytes PlanesAt(std::uint16_t offset) {
    const PlanarScreen& s = Screen();
    return {s.Plane(0)[offset], s.Plane(1)[offset], s.Plane(2)[offset], s.Plane(3)[offset]};
}

class PlanarScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { Screen().Reset(); }
    PlanarScreen& s = Screen();
};

TEST_F(PlanarScreenTest, ResetLeavesZeroPlanesAndRestState) {
    // A plane byte and a register are disturbed first; otherwise the checks would pass on the
    // state that SetUp left.
    PokePlanes(kTarget, {1, 2, 3, 4});
    s.SetGraphics(PlanarScreen::kBitMask, 0x0F);
    s.Reset();
    EXPECT_TRUE(s.IsAtRest());
    EXPECT_EQ(PlanesAt(kTarget), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(s.Sequencer(PlanarScreen::kMapMask), 0x0F);
    EXPECT_EQ(s.Graphics(PlanarScreen::kColourDontCare), 0x0F);
}

// Reset clears only planes that a write changed since they were last
// cleared: each way of writing must count as one.
TEST_F(PlanarScreenTest, ResetClearsWhatEveryWayOfWritingLeft) {
    struct Case {
        const char* what;
        void (*write)(PlanarScreen&);
    };
    const Case cases[] = {
        {"a byte", [](PlanarScreen& screen) { screen.WriteByte(kTarget, 0x5A); }},
        {"a run through a full Bit Mask",
         [](PlanarScreen& screen) { screen.ReadWriteRun(kTarget, 300, 1, 0xA5); }},
        {"a run down a column",
         [](PlanarScreen& screen) {
             const auto fills = screen.SetResetFills(9, PlanarScreen::kXorFunction);
             screen.ReadWriteRun(kSource, 40, PlanarScreen::kBytesPerRow, 0xFF);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.Reset();
        c.write(s);
        s.Reset();
        for (int p = 0; p < PlanarScreen::kPlaneCount; ++p) {
            const std::uint8_t* plane = s.Plane(p);
            EXPECT_EQ(std::count(plane, plane + PlanarScreen::kPlaneBytes, 0),
                      PlanarScreen::kPlaneBytes)
                << "plane " << p;
        }
    }
}

TEST_F(PlanarScreenTest, ReadLoadsAllLatchesAndReturnsTheSelectedPlane) {
    PokePlanes(kSource, {0x11, 0x22, 0x33, 0x44});
    for (std::uint8_t plane = 0; plane < 4; ++plane) {
        s.SetGraphics(PlanarScreen::kReadMapSelect, plane);
        EXPECT_EQ(s.ReadByte(kSource), 0x11 * (plane + 1));
    }
    EXPECT_EQ((Bytes{s.Latch(0), s.Latch(1), s.Latch(2), s.Latch(3)}),
              (Bytes{0x11, 0x22, 0x33, 0x44}));
}

// Write mode 0: planes enabled for Set/Reset take its bit as a whole byte;
// the others take the written value rotated right.
TEST_F(PlanarScreenTest, WriteModeZeroSetResetAndRotate) {
    struct Case {
        std::uint8_t set_reset, enable, rotate, value;
        Bytes expected;
    };
    // In the second case planes 0 and 1 are enabled: Set/Reset 0x05 has bit 0 set and bit 1 clear,
    // giving 0xFF and 0x00, while its bit 2 is ignored because plane 2 is not enabled. Rotation is
    // circular: 0x81 turned right by 3 becomes 0x30, and by 7 becomes 0x03.
    const Case cases[] = {
        {0x00, 0x00, 0, 0xA5, {0xA5, 0xA5, 0xA5, 0xA5}},
        {0x05, 0x03, 0, 0xA5, {0xFF, 0x00, 0xA5, 0xA5}},
        {0x0A, 0x0F, 0, 0xA5, {0x00, 0xFF, 0x00, 0xFF}},
        {0x0F, 0x00, 3, 0x81, {0x30, 0x30, 0x30, 0x30}},
        {0x00, 0x00, 7, 0x81, {0x03, 0x03, 0x03, 0x03}},
        {0x0F, 0x0C, 1, 0x01, {0x80, 0x80, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sr " << int{c.set_reset} << " esr " << int{c.enable}
                                        << " rotate " << int{c.rotate});
        s.SetGraphics(PlanarScreen::kSetReset, c.set_reset);
        s.SetGraphics(PlanarScreen::kEnableSetReset, c.enable);
        s.SetGraphics(PlanarScreen::kDataRotate, c.rotate);
        s.ReadByte(kTarget);
        s.WriteByte(kTarget, c.value);
        EXPECT_EQ(PlanesAt(kTarget), c.expected);
    }
}

// The function combines the data with the latches, not with the target's
// current bytes: the latches come from the last read, wherever it was.
TEST_F(PlanarScreenTest, FunctionsCombineWithTheLatches) {
    struct Case {
        std::uint8_t function;
        Bytes expected;
    };
    // Latches 0xF0 0xCC 0xAA 0x00, data 0x3C on every plane.
    const Case cases[] = {
        {0x00, {0x3C, 0x3C, 0x3C, 0x3C}},
        {0x08, {0x30, 0x0C, 0x28, 0x00}},
        {0x10, {0xFC, 0xFC, 0xBE, 0x3C}},
        {0x18, {0xCC, 0xF0, 0x96, 0x3C}},
    };
    PokePlanes(kSource, {0xF0, 0xCC, 0xAA, 0x00});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << int{c.function});
        // If the target's 0x5A were combined in place of the latches, AND would give 0x18 on every
        // plane, which matches none of the expected bytes.
        PokePlanes(kTarget, {0x5A, 0x5A, 0x5A, 0x5A});
        s.SetGraphics(PlanarScreen::kDataRotate, c.function);
        s.ReadByte(kSource);
        s.WriteByte(kTarget, 0x3C);
        s.SetGraphics(PlanarScreen::kDataRotate, 0x00);
        EXPECT_EQ(PlanesAt(kTarget), c.expected);
    }
}

// Write mode 2: bit p of the value becomes a whole byte for plane p, then
// the function and the Bit Mask apply as in write mode 0.
TEST_F(PlanarScreenTest, WriteModeTwoSpreadsColourBits) {
    struct Case {
        std::uint8_t value, function, bit_mask;
        Bytes expected;
    };
    // Latches 0x0F 0x0F 0xF0 0xF0.
    const Case cases[] = {
        {0x05, 0x00, 0xFF, {0xFF, 0x00, 0xFF, 0x00}},
        {0x1A, 0x00, 0xFF, {0x00, 0xFF, 0x00, 0xFF}},  // bits above 3 do nothing
        {0x0F, 0x00, 0x81, {0x8F, 0x8F, 0xF1, 0xF1}},
        {0x03, 0x18, 0xFF, {0xF0, 0xF0, 0xF0, 0xF0}},
        {0x09, 0x08, 0x3C, {0x0F, 0x03, 0xC0, 0xF0}},
    };
    PokePlanes(kSource, {0x0F, 0x0F, 0xF0, 0xF0});
    s.SetGraphics(PlanarScreen::kMode, 0x02);
    // With value 0x0F and Bit Mask 0x81, bits 7 and 0 come from the data and the other six from
    // the latch, so 0x0F turns into 0x8F and 0xF0 into 0xF1. With 0x09, AND and 0x3C, plane 1 gets
    // zeros in the middle four bits and keeps 0x03 from its latch.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << int{c.value});
        s.SetGraphics(PlanarScreen::kDataRotate, c.function);
        s.SetGraphics(PlanarScreen::kBitMask, c.bit_mask);
        s.ReadByte(kSource);
        s.WriteByte(kTarget, c.value);
        EXPECT_EQ(PlanesAt(kTarget), c.expected);
    }
}

// Pixels outside the Bit Mask take the latch value; planes outside the Map
// Mask keep their own byte.
TEST_F(PlanarScreenTest, BitMaskKeepsLatchAndMapMaskKeepsPlane) {
    PokePlanes(kSource, {0xFF, 0xFF, 0xFF, 0xFF});
    PokePlanes(kTarget, {0x12, 0x34, 0x56, 0x78});
    // Bit Mask 0x0F lets the written 0 into the low four bits and takes the high four from the
    // latch 0xFF, which gives 0xF0. Map Mask 0x05 opens planes 0 and 2, so 0x34 and 0x78 stay.
    s.SetGraphics(PlanarScreen::kBitMask, 0x0F);
    s.SetSequencer(PlanarScreen::kMapMask, 0x05);
    s.ReadByte(kSource);
    s.WriteByte(kTarget, 0x00);
    EXPECT_EQ(PlanesAt(kTarget), (Bytes{0xF0, 0x34, 0xF0, 0x78}));
    EXPECT_FALSE(s.IsAtRest());
}

TEST_F(PlanarScreenTest, IsAtRestWatchesEveryRestRegister) {
    struct Case {
        bool sequencer;
        std::uint8_t index, value;
    };
    // Each row moves one register away from rest. Data Rotate and Mode appear twice because they
    // hold two separate fields: rotate count and function, write mode and read mode.
    const Case cases[] = {
        {true, PlanarScreen::kMapMask, 0x07},         {false, PlanarScreen::kEnableSetReset, 0x01},
        {false, PlanarScreen::kDataRotate, 1},        {false, PlanarScreen::kDataRotate, 0x18},
        {false, PlanarScreen::kMode, 0x02},           {false, PlanarScreen::kMode, 0x08},
        {false, PlanarScreen::kColourDontCare, 0x0E}, {false, PlanarScreen::kBitMask, 0x7F},
    };
    for (const Case& c : cases) {
        s.Reset();
        if (c.sequencer) {
            s.SetSequencer(c.index, c.value);
        } else {
            s.SetGraphics(c.index, c.value);
        }
        EXPECT_FALSE(s.IsAtRest()) << "register " << int{c.index} << " = " << int{c.value};
    }
    s.Reset();
    // These two registers do not count towards rest: with Enable Set/Reset at 0 the first has no
    // influence on a write, and the second selects the plane that a read returns.
    s.SetGraphics(PlanarScreen::kSetReset, 0x0B);
    s.SetGraphics(PlanarScreen::kReadMapSelect, 3);
    EXPECT_TRUE(s.IsAtRest());
}

// The model draws write modes 0 and 2 only; asking for another is a fault
// of the program, refused where it happens, and the register keeps its mode.
TEST_F(PlanarScreenTest, UnmodelledWriteModesAreRefused) {
    // Starting from mode 2 makes an unwanted change visible; from 0, a refused call that cleared
    // the mode would look like one that kept it.
    s.SetGraphics(PlanarScreen::kMode, 0x02);
    // The write mode is in the low two bits. 0x09 and 0x0B add the read mode bit, which does not
    // make write modes 1 and 3 acceptable.
    for (const std::uint8_t mode : {0x01, 0x03, 0x09, 0x0B}) {
        SCOPED_TRACE(testing::Message() << "mode " << int{mode});
        EXPECT_THROW(s.SetGraphics(PlanarScreen::kMode, mode), std::logic_error);
        EXPECT_EQ(s.Graphics(PlanarScreen::kMode), 0x02);
        // Still write mode 2: the colour bits spread over the planes.
        s.ReadByte(kSource);
        s.WriteByte(kTarget, 0x05);
        EXPECT_EQ(PlanesAt(kTarget), (Bytes{0xFF, 0x00, 0xFF, 0x00}));
    }
}

// Each named set-up programs what its kind of write needs, and its guard
// returns every register to rest when it ends, an exception included.
TEST_F(PlanarScreenTest, SetUpsProgramTheirRegistersAndReturnToRest) {
    struct Case {
        const char* what;
        void (*set_up_and_write)(PlanarScreen&);
        Bytes expected;  // at kTarget, latches 0xF0 0xCC 0xAA 0x00 from kSource
    };
    const Case cases[] = {
        {"colour writes replace",
         [](PlanarScreen& s) {
             // The guard has to be a named variable: as a temporary it would end with this
             // statement, and the write would find the registers at rest. Value 0x16 counts as
             // colour 6, so plane 1 gets 0x3C inside the mask and 0xC0 from latch 0xCC outside it,
             // together 0xFC.
             const auto writes = s.ColourWrites();
             s.SetBitMask(0x3C);
             s.ReadByte(kSource);
             s.WriteByte(kTarget, 0x16);
         },
         {0xC0, 0xFC, 0xBE, 0x00}},
        {"colour writes XOR",
         [](PlanarScreen& s) {
             const auto writes = s.ColourWrites(PlanarScreen::kXorFunction);
             s.ReadByte(kSource);
             s.WriteByte(kTarget, 0x09);
         },
         {0x0F, 0xCC, 0xAA, 0xFF}},
        {"set/reset fills through OR",
         [](PlanarScreen& s) {
             // The data comes from Set/Reset on all four planes, so the written 0x00 does not
             // matter. Plane 1 is ORed with ones in the low four bits, 0xCC to 0xCF; plane 0 is
             // ORed with zeros and stays 0xF0.
             const auto fills = s.SetResetFills(0x0A, 0x10);
             s.SetBitMask(0x0F);
             s.ReadByte(kSource);
             s.WriteByte(kTarget, 0x00);
         },
         {0xF0, 0xCF, 0xAA, 0x0F}},
        {"latch copies",
         [](PlanarScreen& s) {
             const auto copies = s.LatchCopies();
             s.ReadByte(kSource);
             s.WriteByte(kTarget, 0x77);
         },
         {0xF0, 0xCC, 0xAA, 0x00}},
        {"plane writes",
         [](PlanarScreen& s) {
             const auto writes = s.PlaneWrites();
             // Plane 2 alone is open to the write; the other three keep the bytes poked into the
             // target, not the latches.
             s.SelectWritePlane(2);
             s.ReadByte(kSource);
             s.WriteByte(kTarget, 0x5A);
         },
         {0x12, 0x34, 0x5A, 0x78}},
    };
    PokePlanes(kSource, {0xF0, 0xCC, 0xAA, 0x00});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Registers left over from earlier writes that a set-up must not
        // depend on.
        s.SetGraphics(PlanarScreen::kSetReset, 0x05);
        PokePlanes(kTarget, {0x12, 0x34, 0x56, 0x78});
        c.set_up_and_write(s);
        EXPECT_EQ(PlanesAt(kTarget), c.expected);
        EXPECT_TRUE(s.IsAtRest());
        // At rest a write stores its byte into every plane as it is.
        s.WriteByte(kTarget, 0xC3);
        EXPECT_EQ(PlanesAt(kTarget), (Bytes{0xC3, 0xC3, 0xC3, 0xC3}));
    }
    try {
        // The guard is alive when the exception leaves the block, and unwinding destroys it before
        // the handler is entered.
        const auto fills = s.SetResetFills(0x0F, 0x18);
        throw std::runtime_error("on the way out");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(s.IsAtRest());
}

TEST_F(PlanarScreenTest, PlaneReadsSelectPlaneZeroAgainAtTheEnd) {
    PokePlanes(kSource, {0x11, 0x22, 0x33, 0x44});
    {
        const auto reads = s.PlaneReads();
        s.SelectReadPlane(3);
        EXPECT_EQ(s.ReadByte(kSource), 0x44);
    }
    // IsAtRest does not look at this register, so its return to plane 0 needs a check of its own.
    EXPECT_EQ(s.Graphics(PlanarScreen::kReadMapSelect), 0);
    EXPECT_EQ(s.ReadByte(kSource), 0x11);
    EXPECT_TRUE(s.IsAtRest());
}

TEST_F(PlanarScreenTest, OffsetsAtTheTopOfThePlanes) {
    PokePlanes(0xFFFF, {1, 2, 3, 4});
    EXPECT_EQ(PlanesAt(0xFFFF), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(PlanesAt(0), (Bytes{0, 0, 0, 0}));
    // The address rule of a pixel wraps too: row 819, byte 16 is offset 0.
    PokePlanes(0, {0x80, 0, 0, 0x80});
    // 819 * 80 + 16 = 65,536 wraps to 0. The top bit is set there in planes 0 and 3, which makes
    // colour 1 + 8 = 9.
    EXPECT_EQ(s.PixelColour(128, 819), 9);
    EXPECT_EQ(s.PixelColour(0, 0), 9);
}

TEST_F(PlanarScreenTest, ChangedRangeCoversWritesUntilTaken) {
    s.TakeChanged();
    EXPECT_FALSE(s.HasChanges());
    s.ReadByte(500);
    EXPECT_FALSE(s.HasChanges());
    // The higher offset is written first, so the range has to grow downwards. It includes both
    // ends and also spans the unwritten bytes between them.
    s.WriteByte(700, 1);
    s.WriteByte(300, 1);
    const PlanarScreen::ChangedRange range = s.TakeChanged();
    EXPECT_EQ(range.first, 300u);
    EXPECT_EQ(range.last, 700u);
    EXPECT_FALSE(s.HasChanges());
    s.MarkAllChanged();
    EXPECT_TRUE(s.HasChanges());
}

// Bytes written as they stand change nothing to show: painting the same
// picture again asks for no frame, a byte byte-for-byte or a fill.
TEST_F(PlanarScreenTest, WritesThatLeaveTheBytesAsTheyStoodMarkNoChange) {
    s.WriteByte(700, 1);
    s.TakeChanged();
    s.WriteByte(700, 1);
    EXPECT_FALSE(s.HasChanges());
    s.WriteByte(700, 2);
    EXPECT_TRUE(s.HasChanges());
    s.TakeChanged();
    FillBox(0, 0, 639, 9, 5);
    s.TakeChanged();
    FillBox(0, 0, 639, 9, 5);
    FillBox(8, 2, 30, 6, 5);
    EXPECT_FALSE(s.HasChanges());
    FillBox(8, 2, 30, 6, 6);
    EXPECT_TRUE(s.HasChanges());
}

TEST_F(PlanarScreenTest, PixelColourGathersOneBitPerPlane) {
    // Offset 81 is byte 1 of row 1, pixels 8 to 15. Pixel 9 is bit 0x40, set in planes 0, 2 and 3:
    // 1 + 4 + 8 = 13. Pixel 15 is bit 0x01, set in plane 3 alone, giving 8.
    PokePlanes(81, {0x40, 0x00, 0x40, 0x41});
    EXPECT_EQ(s.PixelColour(9, 1), 13);
    EXPECT_EQ(s.PixelColour(15, 1), 8);
    EXPECT_EQ(s.PixelColour(8, 1), 0);
}

// The run operation must be indistinguishable from reading and writing each
// byte in turn: same planes, latches and changed range, whatever the
// registers, including the replace-through-full-mask shortcut and offsets
// that wrap.
TEST(PlanarScreenRunTest, RunEqualsByteByByteReadWrite) {
    struct Case {
        std::uint8_t mode, function, bit_mask, map_mask, enable, set_reset;
        std::uint16_t offset;
        int count, step;
        std::uint8_t value;
    };
    // 65,500 with 60 bytes runs past the end and on to offsets 0 to 23, and 3 with step -1 passes
    // below 0 down to 65,531. Steps of 80 and -80 go down and up a column of bytes, and count 0
    // must change nothing.
    const Case cases[] = {
        {0, 0x00, 0xFF, 0x0F, 0x0F, 0x06, 400, 80, 1, 0xFF},
        {0, 0x00, 0xFF, 0x05, 0x00, 0x00, 400, 80, 1, 0x3C},
        {2, 0x00, 0xFF, 0x0F, 0x00, 0x00, 65500, 60, 1, 0x0B},
        {0, 0x18, 0xFF, 0x0F, 0x0F, 0x09, 10, 30, 1, 0xFF},
        {0, 0x0B, 0x5A, 0x0E, 0x03, 0x02, 900, 25, 1, 0x81},
        {2, 0x10, 0x80, 0x0F, 0x00, 0x00, 160, 300, 80, 0x07},
        {0, 0x00, 0x10, 0x0F, 0x0F, 0x0C, 38000, 200, -80, 0xFF},
        {0, 0x00, 0xFF, 0x0F, 0x0F, 0x03, 3, 9, -1, 0xFF},
        {0, 0x00, 0xFF, 0x0F, 0x0F, 0x03, 3, 0, 1, 0xFF},
    };
    auto run = std::make_unique<PlanarScreen>();
    auto loop = std::make_unique<PlanarScreen>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "offset " << c.offset << " count " << c.count << " step " << c.step);
        for (PlanarScreen* s : {run.get(), loop.get()}) {
            s->Reset();
            std::uint32_t state = 99;
            for (int o = 0; o < PlanarScreen::kPlaneBytes; ++o) {
                for (int p = 0; p < 4; ++p) {
                    state = state * 1664525u + 1013904223u;
                    s->SetSequencer(PlanarScreen::kMapMask, static_cast<std::uint8_t>(1u << p));
                    s->WriteByte(static_cast<std::uint16_t>(o),
                                 static_cast<std::uint8_t>(state >> 24));
                }
            }
            s->ReadByte(12345);
            // The fill has written every offset; without this call the changed ranges would be
            // equal whatever the run marks.
            s->TakeChanged();
            s->SetGraphics(PlanarScreen::kMode, c.mode);
            s->SetGraphics(PlanarScreen::kDataRotate, c.function);
            s->SetGraphics(PlanarScreen::kBitMask, c.bit_mask);
            // The fill leaves Map Mask at 0x08. The case's registers are set after it because they
            // would have altered the bytes being filled in.
            s->SetSequencer(PlanarScreen::kMapMask, c.map_mask);
            s->SetGraphics(PlanarScreen::kEnableSetReset, c.enable);
            s->SetGraphics(PlanarScreen::kSetReset, c.set_reset);
        }
        run->ReadWriteRun(c.offset, c.count, c.step, c.value);
        std::uint16_t o = c.offset;
        for (int i = 0; i < c.count; ++i) {
            loop->ReadByte(o);
            loop->WriteByte(o, c.value);
            o = static_cast<std::uint16_t>(o + c.step);
        }
        for (int p = 0; p < 4; ++p) {
            // The latches must be those of the last byte read, even where the write did not need
            // them; after count 0 they still hold offset 12345.
            EXPECT_EQ(run->Latch(p), loop->Latch(p));
            EXPECT_TRUE(std::equal(run->Plane(p), run->Plane(p) + PlanarScreen::kPlaneBytes,
                                   loop->Plane(p)))
                << "plane " << p;
        }
        const PlanarScreen::ChangedRange a = run->TakeChanged(), b = loop->TakeChanged();
        EXPECT_EQ(a.first, b.first);
        EXPECT_EQ(a.last, b.last);
    }
}

}  // namespace
}  // namespace icondeck
