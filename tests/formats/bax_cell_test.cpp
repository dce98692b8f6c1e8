/*
 * Paints .BAX blocks on the shared screen and compares every pixel with a picture taken just
 * before, so a stray write outside the block shows up as well as a wrong colour inside it. The
 * fixture gives each test a patterned screen and a temporary directory. One test paints a stored
 * sample while file 1 is open on it; the other builds small files with chosen sizes and length
 * words and sends each through both paint calls, by name and from memory.
 */
#include "formats/bax_cell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "gfx/planar_screen.h"
#include "sys/dos_files/file_services.h"
#include "tests/formats/format_fixtures.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/support/temp_dir.h"

namespace icondeck {
namespace {

using format_test::Bytes;
using format_test::ErrorOf;

class BaxCellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Screen().Reset();
        gfx_test::FillPattern(5);
    }
    // Runs even when an ASSERT ends a test early, and before dir_ is destroyed, so the file left
    // open as number 1 does not reach the next test.
    void TearDown() override { CloseFiles({}); }
    testing::TempDir dir_;
};

TEST_F(BaxCellTest, FixtureFileShowsTheConvertedSquareWhileTheListingHoldsItOpen) {
    // Offsets from the block's corner to colours; a pixel not listed must be 0. The neighbours 12
    // (1100) and 3 (0011) share no bit, so planes taken in reverse order would swap them.
    const std::map<std::pair<int, int>, int> lit = {{{0, 0}, 4},    {{31, 0}, 9},  {{9, 5}, 11},
                                                    {{16, 20}, 12}, {{17, 20}, 3}, {{0, 31}, 2},
                                                    {{31, 31}, 15}};
    dir_.Write("ASYM.BAX", format_test::HexFixture("asymmetric.bax.hex"));
    // The browse loop holds the entry open as file 1 for its length test.
    OpenFile("ASYM.BAX", 1, FileMode::Bytes, kNoRecordLength);
    const auto before = gfx_test::Picture();
    // 333 is 8 * 41 + 5, so the block starts in the middle of a screen byte and its bits must be
    // shifted.
    PaintBaxCell(333, 120, "ASYM.BAX");
    const auto after = gfx_test::Picture();
    for (int y = 0; y < PlanarScreen::kHeight; ++y) {
        for (int x = 0; x < PlanarScreen::kWidth; ++x) {
            const bool inside = x >= 333 && x < 365 && y >= 120 && y < 152;
            const auto found = lit.find({x - 333, y - 120});
            const int want = !inside              ? gfx_test::At(before, x, y)
                             : found == lit.end() ? 0
                                                  : found->second;
            ASSERT_EQ(gfx_test::At(after, x, y), want) << x << "," << y;
        }
    }
    EXPECT_TRUE(Screen().IsAtRest());
    // File 1 must still be open with its length unchanged: painting by name may not close it or
    // take over its number.
    EXPECT_EQ(FileLength(1), 671);
}

// A .BAX file of a w x h block whose first data_bytes bytes are 0xFF, with
// the given length word (4 + data_bytes when none is given).
Bytes BlockFile(int width, int height, std::size_t data_bytes,
                std::optional<std::uint16_t> length = std::nullopt) {
    // The length word counts the four bytes of width and height as well as the data: 16 data bytes
    // give 20, stored low byte first.
    const auto length_word = length.value_or(static_cast<std::uint16_t>(4 + data_bytes));
    Bytes file = {0xFD,
                  0,
                  0,
                  0,
                  0,
                  static_cast<std::uint8_t>(length_word),
                  static_cast<std::uint8_t>(length_word >> 8),
                  static_cast<std::uint8_t>(width),
                  static_cast<std::uint8_t>(width >> 8),
                  static_cast<std::uint8_t>(height),
                  static_cast<std::uint8_t>(height >> 8)};
    // 0xFF sets every bit in all four planes, which makes colour 15 wherever data reaches.
    file.resize(file.size() + data_bytes, 0xFF);
    return file;
}

struct CellCase {
    const char* what;
    Bytes file;
    int x, y, width, height;
    // A row takes width / 8 bytes for each of four planes: at width 32 that is 16, so 64 data
    // bytes fill 4 rows of 32.
    int rows_supplied;  // block rows the file fills with colour 15; the rest are 0
    std::optional<int> error;
};

TEST_F(BaxCellTest, BlockCoversExactlyItsRectangleOrIsRefused) {
    // Refused cases have width and height 0, so no pixel counts as inside and the whole screen
    // must stay as it was. 662 data bytes make a length word of 666, and a block 32 wide at x 620
    // would end at 652, beyond the 640 columns.
    const CellCase cases[] = {
        {"smaller than a cell", BlockFile(8, 4, 16), 101, 200, 8, 4, 4, std::nullopt},
        {"larger than a cell, fitting the buffer", BlockFile(40, 8, 160), 4, 300, 40, 8, 8,
         std::nullopt},
        {"length word below 664", BlockFile(32, 32, 64), 203, 40, 32, 32, 4, std::nullopt},
        {"length word below 4", BlockFile(32, 32, 512, 2), 203, 40, 0, 0, 0, 5},
        {"more data than the buffer holds", BlockFile(64, 32, 662), 8, 40, 0, 0, 0, 5},
        {"far corner off the screen", BlockFile(32, 32, 512), 620, 40, 0, 0, 0, 5},
        {"length word above the file", BlockFile(32, 32, 512, 664), 8, 40, 0, 0, 0, 54},
        {"icon named .BAX", format_test::HexFixture("asymmetric.ico.hex"), 8, 40, 0, 0, 0, 54},
    };
    // The file by name, as the .BAX view paints it, and its bytes from
    // memory, as a tool does: the same picture, the same refusals.
    const struct {
        const char* how;
        bool from_memory;
    } ways[] = {{"by name", false}, {"from memory", true}};
    for (const auto& way : ways) {
        for (const CellCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << way.how);
            dir_.Write("CASE.BAX", c.file);
            // Drawn afresh for each case, so that one block does not become the background of the
            // next.
            gfx_test::FillPattern(5);
            const auto before = gfx_test::Picture();
            const auto x = static_cast<std::int16_t>(c.x);
            const auto y = static_cast<std::int16_t>(c.y);
            BlockSize painted{-1, -1};
            EXPECT_EQ(ErrorOf([&] {
                          painted = way.from_memory ? PaintBaxImage(x, y, c.file)
                                                    : PaintBaxCell(x, y, "CASE.BAX");
                      }),
                      c.error);
            if (!c.error) {
                EXPECT_EQ(painted.width, c.width);
                EXPECT_EQ(painted.height, c.height);
            }
            const auto after = gfx_test::Picture();
            // Counted rather than asserted pixel by pixel, so a misplaced block gives one failure
            // and the remaining cases still run.
            int mismatches = 0;
            for (int py = 0; py < PlanarScreen::kHeight; ++py) {
                for (int px = 0; px < PlanarScreen::kWidth; ++px) {
                    const bool inside =
                        px >= c.x && px < c.x + c.width && py >= c.y && py < c.y + c.height;
                    const int want = !inside                      ? gfx_test::At(before, px, py)
                                     : py - c.y < c.rows_supplied ? 15
                                                                  : 0;
                    if (gfx_test::At(after, px, py) != want) ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0);
            EXPECT_TRUE(Screen().IsAtRest());
        }
    }
}

}  // namespace
}  // namespace icondeck
