// Opaque and transparent text on the planar screen's 80 x 30 grid of 8 x 16
// cells, painted through write mode 2. Texts are byte strings: every byte is
// a glyph, nothing is a control code.
#pragma once

#include <cstdint>
#include <string_view>

namespace icondeck {

// Foreground colour in the low byte, background in the high byte.
using TextAttr = std::uint16_t;

// The TextAttr that paints foreground on background (palette indices).
constexpr TextAttr TextColours(std::uint8_t foreground, std::uint8_t background) {
    return static_cast<TextAttr>(background << 8 | foreground);
}

void PrintText(std::int16_t row, std::int16_t col, std::string_view text, TextAttr attr);
void PrintTextOver(std::int16_t row, std::int16_t col, std::string_view text, std::uint16_t colour);

}  // namespace icondeck
