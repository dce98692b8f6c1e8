#include "app/browser/cell_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/planar_screen.h"
#include "sys/dos_files/file_services.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/support/temp_dir.h"

namespace icondeck {
namespace {

using Bytes = std::vector<std::uint8_t>;
using gfx_test::PixelSet;

// Icon palette: bit 0 red, bit 2 blue; display palette the other way round.
int SwapRedAndBlue(int index) {
    return (index & 0b1010) | (index & 1) << 2 | (index >> 2 & 1);
}

class EntryIconTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Screen().Reset();
        gfx_test::FillPattern(3);
    }
    void TearDown() override { CloseFiles({}); }

    // As the browse loop does it: open as the entry file, paint, close.
    void Paint(const Bytes& file, int x, int y) {
        dir_.Write("CELL.ICO", file);
        ASSERT_TRUE(OpenEntryFile("CELL.ICO"));
        PaintIcoCell(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        CloseFiles({kEntryFileNumber});
    }

    testing::TempDir dir_;
};

// Whatever an admitted file holds at the bitmap's place is painted, header
// and all; what a short file lacks shows as colour 0.
TEST_F(EntryIconTest, AnyFileIsPaintedFromItsBytesAtTheBitmapsPlace) {
    const struct {
        std::size_t length;
        int x, y;
    } cases[] = {{766, 8, 40}, {671, 205, 120}, {600, 331, 200}, {126, 7, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.length << " bytes");
        Bytes file(c.length);
        for (std::size_t o = 0; o < file.size(); ++o) {
            file[o] = static_cast<std::uint8_t>(o * 37 + 11);
        }
        file[0] = 0xFD;  // a .BAX file named .ICO is no different
        const auto before = gfx_test::Picture();
        Paint(file, c.x, c.y);
        int mismatches = 0;
        for (int r = 0; r < 32; ++r) {
            for (int col = 0; col < 32; ++col) {
                const std::size_t offset = 126 + 16 * (31 - r) + col / 2;
                const int byte = offset < file.size() ? file[offset] : 0;
                const int index = col % 2 == 0 ? byte >> 4 : byte & 15;
                if (Screen().PixelColour(c.x + col, c.y + r) != SwapRedAndBlue(index)) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
        PixelSet outside;
        for (const auto& [px, py] : gfx_test::Changed(before, gfx_test::Picture())) {
            if (px < c.x || px > c.x + 31 || py < c.y || py > c.y + 31) outside.insert({px, py});
        }
        EXPECT_EQ(outside, PixelSet{});
        EXPECT_TRUE(Screen().IsAtRest());
    }
}

}  // namespace
}  // namespace icondeck
