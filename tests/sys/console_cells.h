// Reading text cells back from the planar screen: which glyph a cell shows
// in which colours, so that tests can compare what the console painted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gfx/display_font.h"
#include "gfx/planar_screen.h"

namespace icondeck::console_test {

inline int CellPixel(const std::vector<std::uint8_t>& picture, int row, int column, int x, int y) {
    return picture[((row - 1) * 16 + y) * PlanarScreen::kWidth + (column - 1) * 8 + x];
}

// The character a cell shows as glyph in colour fg on colour bg, or nullopt
// when the cell holds anything else. Printable codes are preferred, since
// several glyphs (0, 32, 255) may look alike.
inline std::optional<char> CellChar(const std::vector<std::uint8_t>& picture, int row, int column,
                                    int fg = 15, int bg = 0) {
    std::uint8_t rows[16];
    for (int y = 0; y < 16; ++y) {
        rows[y] = 0;
        for (int x = 0; x < 8; ++x) {
            const int colour = CellPixel(picture, row, column, x, y);
            if (colour == fg) {
                rows[y] |= static_cast<std::uint8_t>(0x80 >> x);
            } else if (colour != bg) {
                return std::nullopt;
            }
        }
    }
    auto matches = [&](int code) {
        for (int y = 0; y < 16; ++y) {
            if (DisplayFont[code * 16 + y] != rows[y]) return false;
        }
        return true;
    };
    for (int code = 32; code < 127; ++code) {
        if (matches(code)) return static_cast<char>(code);
    }
    for (int code = 0; code < 256; ++code) {
        if (matches(code)) return static_cast<char>(code);
    }
    return std::nullopt;
}

// The text of n cells from (row, column), white on black; '?' for a cell
// that shows anything else.
inline std::string RowText(const std::vector<std::uint8_t>& picture, int row, int column, int n) {
    std::string text;
    for (int c = column; c < column + n; ++c) text += CellChar(picture, row, c).value_or('?');
    return text;
}

// The one colour of every pixel of a cell, or -1 when it is not uniform.
inline int CellColour(const std::vector<std::uint8_t>& picture, int row, int column) {
    const int colour = CellPixel(picture, row, column, 0, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (CellPixel(picture, row, column, x, y) != colour) return -1;
        }
    }
    return colour;
}

}  // namespace icondeck::console_test
