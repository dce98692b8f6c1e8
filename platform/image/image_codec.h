// Reading and writing picture files for the command-line tools and the
// screenshot key. PNG is read and written by libpng; BMP, GIF, SVG and the
// bitmaps of ICO and CUR files are decoded by SDL2_image. Nothing here needs
// a display: SDL's video system is never started.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace icondeck::image {

// Straight (not premultiplied) 8-bit sRGB with alpha, rows top first, four
// bytes a pixel: red, green, blue, alpha.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

struct Rgb {
    std::uint8_t red, green, blue;
};

// Side a vector picture is drawn at before it is scaled down, and the largest
// side of a raster picture that is accepted (larger ones are refused before
// any memory is taken for them).
constexpr int kVectorSide = 256;
constexpr int kLargestSide = 8192;

// Decodes one picture held in memory. A multi-image .ico or .cur gives the
// image nearest to wanted_side from above (the largest one when all are
// smaller), PNG-compressed entries included. False with the reason in error.
bool DecodeImage(std::span<const std::uint8_t> bytes, int wanted_side, RgbaImage& image,
                 std::string& error);

// An 8-bit palette PNG of width x height palette indices, rows top first.
// False with the reason in error (an index outside the palette included).
bool EncodePalettePng(int width, int height, std::span<const std::uint8_t> indices,
                      std::span<const Rgb> palette, std::vector<std::uint8_t>& png,
                      std::string& error);

// Reads back an 8-bit palette PNG as its indices and palette, for checks of
// what EncodePalettePng wrote. False with the reason in error.
bool DecodePalettePng(std::span<const std::uint8_t> png, int& width, int& height,
                      std::vector<std::uint8_t>& indices, std::vector<Rgb>& palette,
                      std::string& error);

}  // namespace icondeck::image
