// Pixel, line and rectangle primitives on the planar screen. They take plain
// 16-bit integers, test no argument, clip nothing, never fail, and leave the
// registers in the rest state.
#pragma once

#include <cstdint>

namespace icondeck {

// Colour word of the line and rectangle primitives: colour in the low byte,
// the Data Rotate / Function Select value in the high byte.
using DrawColour = std::uint16_t;
constexpr DrawColour kReplace = 0x0000;
constexpr DrawColour kAnd = 0x0800;
constexpr DrawColour kOr = 0x1000;
constexpr DrawColour kXor = 0x1800;

void SetPixel(std::int16_t x, std::int16_t y, std::uint16_t colour);
void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, DrawColour c);
void DrawBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, DrawColour c);
void FillBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, DrawColour c);

}  // namespace icondeck
