// The display's 8 x 16 character set: 256 glyphs in code page 437 order, one
// byte per pixel row, bit 7 leftmost.
#pragma once

#include <cstdint>

namespace icondeck {

extern const std::uint8_t DisplayFont[256 * 16];
// Height of a glyph and a text cell in pixel rows: the graphics mode's 16,
// the only height the display's character set has.
constexpr std::uint16_t CharHeight = 16;

}  // namespace icondeck
