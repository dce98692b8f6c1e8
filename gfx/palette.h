// The 16 colours of the graphics mode: their indices by name, and the 6-bit
// red, green and blue levels that the mode switch loads for them.
#pragma once

#include <cstdint>

namespace icondeck {

inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kBlue = 1;
inline constexpr std::uint8_t kGreen = 2;
inline constexpr std::uint8_t kCyan = 3;
inline constexpr std::uint8_t kRed = 4;
inline constexpr std::uint8_t kMagenta = 5;
inline constexpr std::uint8_t kBrown = 6;
inline constexpr std::uint8_t kLightGrey = 7;
inline constexpr std::uint8_t kDarkGrey = 8;
inline constexpr std::uint8_t kLightBlue = 9;
inline constexpr std::uint8_t kLightGreen = 10;
inline constexpr std::uint8_t kLightCyan = 11;
inline constexpr std::uint8_t kLightRed = 12;
inline constexpr std::uint8_t kLightMagenta = 13;
inline constexpr std::uint8_t kYellow = 14;
inline constexpr std::uint8_t kWhite = 15;

inline constexpr int kPaletteSize = 16;

struct PaletteEntry {
    unsigned char red, green, blue;
};

inline constexpr PaletteEntry kPalette[kPaletteSize] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
};

// A 6-bit level as the window shows it in 8 bits: the top bits repeated
// below, so that 0x00 stays 0x00 and 0x3F becomes 0xFF.
constexpr std::uint8_t EightBitLevel(unsigned char level) {
    return static_cast<std::uint8_t>((level << 2) | (level >> 4));
}

}  // namespace icondeck
