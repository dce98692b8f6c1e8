// What the browser's screen should show, worked out here from the file
// bytes and the font table rather than through the program's own painters:
// text cells, icon squares, the .BAX bytes of a captured icon.
#pragma once

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/display_font.h"
#include "tests/support/scenario.h"

namespace icondeck::testing {

inline int At(const Picture& p, int x, int y) {
    return p[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
}

// "" when every pixel of the rectangle has the colour; else the first one
// that differs.
inline std::string AreaDiff(const Picture& p, int x1, int y1, int x2, int y2, int colour) {
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            if (At(p, x, y) != colour) {
                std::ostringstream out;
                out << "pixel (" << x << "," << y << ") is " << At(p, x, y) << ", expected "
                    << colour;
                return out.str();
            }
        }
    }
    return "";
}

// "" when text stands opaque at (row, col) in attr: glyph pixels in the low
// byte's colour, the rest of each cell in the high byte's. Glyph rows before
// first_line are not looked at (an image may cover them).
inline std::string TextDiff(const Picture& p, int row, int col, std::string_view text, int attr,
                            int first_line = 0) {
    const int fg = attr & 15;
    const int bg = (attr >> 8) & 15;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        const int left = 8 * (col - 1 + static_cast<int>(i));
        const int top = 16 * (row - 1);
        for (int line = first_line; line < 16; ++line) {
            const std::uint8_t bits = DisplayFont[code * 16 + line];
            for (int bit = 0; bit < 8; ++bit) {
                const int want = (bits & (0x80 >> bit)) ? fg : bg;
                const int got = At(p, left + bit, top + line);
                if (got != want) {
                    std::ostringstream out;
                    out << "text \"" << text << "\" at row " << row << " col " << col
                        << ": character " << i << " pixel (" << left + bit << "," << top + line
                        << ") is " << got << ", expected " << want;
                    return out.str();
                }
            }
        }
    }
    return "";
}

// Icon palette order to display order: bits 0 (red in icons) and 2 swap.
inline int DisplayColourOfIconIndex(int i) {
    return ((i & 1) << 2) | (i & 2) | ((i & 4) >> 2) | (i & 8);
}

// The 32 x 32 display colours an icon file's bitmap gives, row-major from
// the top; bytes the file lacks count as zero.
inline std::vector<std::uint8_t> IconColours(const std::vector<std::uint8_t>& file) {
    std::vector<std::uint8_t> colours(32 * 32);
    for (int i = 0; i < 32; ++i) {
        const int row = 31 - i;  // the file stores the bottom row first
        for (int j = 0; j < 16; ++j) {
            const std::size_t at = 126 + static_cast<std::size_t>(16 * i + j);
            const int b = at < file.size() ? file[at] : 0;
            colours[row * 32 + 2 * j] = static_cast<std::uint8_t>(DisplayColourOfIconIndex(b >> 4));
            colours[row * 32 + 2 * j + 1] =
                static_cast<std::uint8_t>(DisplayColourOfIconIndex(b & 15));
        }
    }
    return colours;
}

// The colours of a .BAX file's block, width x height (32 x 32 unless its
// size words say otherwise), whose rows are width / 8 bytes a plane: row y,
// plane p, byte k is file byte 11 + (4y + p) * width / 8 + k.
inline std::vector<std::uint8_t> BaxBlockColours(const std::vector<std::uint8_t>& bax,
                                                 int width = 32, int height = 32) {
    const int row_bytes = width / 8;
    std::vector<std::uint8_t> colours(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int colour = 0;
            for (int p = 0; p < 4; ++p) {
                const auto at = static_cast<std::size_t>(11 + (4 * y + p) * row_bytes + x / 8);
                if (bax[at] & (0x80 >> (x % 8))) colour |= 1 << p;
            }
            colours[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(colour);
        }
    }
    return colours;
}

inline std::vector<std::uint8_t> SquareAt(const Picture& p, int x, int y) {
    std::vector<std::uint8_t> square(32 * 32);
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 32; ++c)
            square[r * 32 + c] = static_cast<std::uint8_t>(At(p, x + c, y + r));
    }
    return square;
}

// The 671 bytes of a .BAX file holding a 32 x 32 square, load segment 0.
inline std::vector<std::uint8_t> BaxBytes(const std::vector<std::uint8_t>& colours) {
    std::vector<std::uint8_t> file(671, 0);
    file[0] = 0xFD;
    file[5] = 0x98;  // payload length 664
    file[6] = 0x02;
    file[7] = 32;  // block width and height words
    file[9] = 32;
    for (int r = 0; r < 32; ++r) {
        for (int plane = 0; plane < 4; ++plane) {
            for (int k = 0; k < 4; ++k) {
                std::uint8_t byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    if (colours[r * 32 + 8 * k + bit] & (1 << plane)) byte |= 0x80 >> bit;
                }
                file[11 + 16 * r + 4 * plane + k] = byte;
            }
        }
    }
    return file;
}

// Equal but for the load segment, which depends on where memory lay.
inline bool SameBaxFile(std::vector<std::uint8_t> a, std::vector<std::uint8_t> b) {
    if (a.size() < 3 || b.size() < 3) return a == b;
    a[1] = a[2] = b[1] = b[2] = 0;
    return a == b;
}

// A 766-byte icon file with one 32 x 32, 16-colour image whose bitmap is
// different for every seed below 256 and uses every colour.
inline std::vector<std::uint8_t> MakeIcon(int seed) {
    std::vector<std::uint8_t> f(766, 0);
    const std::uint8_t head[] = {0, 0, 1, 0,  1, 0, 32, 32, 16, 0, 1, 0,  4, 0, 0xE8, 2, 0, 0, 22,
                                 0, 0, 0, 40, 0, 0, 0,  32, 0,  0, 0, 64, 0, 0, 0,    1, 0, 4, 0};
    std::copy(std::begin(head), std::end(head), f.begin());
    for (int i = 0; i < 512; ++i) {
        f[126 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(i * 37 + seed * 101 + (i / 16) * seed);
    }
    return f;
}

// "I1005.ICO" and the like: fixture names of one pattern.
inline std::string NumberedName(char prefix, int n, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%c%d.%s", prefix, n, extension);
    return name;
}

// Cell geometry of the n-th cell of a page (1..80).
struct CellPlace {
    int x, y, label_col, label_row;
};
inline CellPlace CellOf(int n) {
    const int c = (n - 1) % 10 + 1;
    const int r = (n - 1) / 10 + 1;
    return {64 * c - 48, 48 * r - 15, 8 * c - 3, 3 * r + 2};
}

}  // namespace icondeck::testing
