// Text on the planar screen through write mode 2: one write sets all four
// planes of a glyph row's 8 pixels. Glyphs come straight from the font table.
#include "gfx/text_painting.h"

#include <cstddef>
#include <cstdint>

#include "gfx/display_font.h"
#include "gfx/planar_screen.h"

namespace icondeck {

namespace {

constexpr int kColumns = 80;
constexpr unsigned kRowBytes = PlanarScreen::kBytesPerRow;

// An opaque glyph row first fills its byte with the background (Bit Mask
// 0xFF), then, with the latches now holding the background, paints the
// glyph's bits in the foreground. A transparent row does only the second.
template <bool kOpaque>
void PaintText(std::int16_t row, std::int16_t col, std::string_view text, std::uint8_t foreground,
               std::uint8_t background) {
    PlanarScreen& screen = Screen();
    const auto writes = screen.ColourWrites();
    const unsigned height = CharHeight;
    // Linear address rule, modulo 65,536: column 0 lands on the byte before
    // the cell row, at the right edge of the pixel row above.
    auto cursor =
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(row - 1) * kRowBytes * height +
                                   static_cast<std::uint32_t>(col - 1));
    std::size_t done = 0;
    // The first line runs to column 80; a start beyond it gives an empty
    // first line instead of a negative length.
    const int first_room = kColumns - (col - 1);
    std::size_t line = first_room > 0 ? static_cast<std::size_t>(first_room) : 0;
    while (done < text.size()) {
        if (line > text.size() - done) line = text.size() - done;
        for (std::size_t i = 0; i < line; ++i) {
            const auto code = static_cast<unsigned char>(text[done + i]);
            const std::uint8_t* glyph = DisplayFont + static_cast<std::size_t>(code) * height;
            for (unsigned r = 0; r < height; ++r) {
                const auto o = static_cast<std::uint16_t>(cursor + kRowBytes * r);
                if constexpr (kOpaque) {
                    screen.SetBitMask(0xFF);
                    screen.ReadByte(o);
                    screen.WriteByte(o, background);
                }
                screen.SetBitMask(glyph[r]);
                screen.ReadByte(o);
                screen.WriteByte(o, foreground);
            }
            cursor = static_cast<std::uint16_t>(cursor + 1);
        }
        done += line;
        if (done < text.size()) {
            // Past column 80 on the cell row's top pixel row: on to column 1
            // of the next text row.
            cursor = static_cast<std::uint16_t>(cursor + kRowBytes * (height - 1));
        }
        line = kColumns;
    }
}

}  // namespace

void PrintText(std::int16_t row, std::int16_t col, std::string_view text, TextAttr attr) {
    PaintText<true>(row, col, text, static_cast<std::uint8_t>(attr),
                    static_cast<std::uint8_t>(attr >> 8));
}

void PrintTextOver(std::int16_t row, std::int16_t col, std::string_view text,
                   std::uint16_t colour) {
    PaintText<false>(row, col, text, static_cast<std::uint8_t>(colour), 0);
}

}  // namespace icondeck
