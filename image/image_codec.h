// Reading and writing picture files for the command-line tools and the
// screenshot key. PNG is read and written by libpng, in this process; SVG,
// BMP, GIF and the bitmaps of .ico and .cur files are decoded by the picture
// module (decoder_module.h), opened only when such a picture is met. Every
// picture is known by its content and checked for size from its header
// before anything decodes it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gfx/display_palette.h"
#include "image/rgba_image.h"

namespace icondeck::image {

// How many times the output side a vector picture's longer side is drawn
// at, for the area average that follows.
constexpr int kVectorOversampling = 4;

// Decodes one picture held in memory, for an output of wanted_side pixels a
// side. A multi-image .ico or .cur gives the image nearest to wanted_side
// from above (the largest one when all are smaller), PNG-compressed entries
// included; an SVG is drawn with its longer side kVectorOversampling times
// wanted_side. A picture in a format that is not imported, or whose header
// asks for more than kLargestSide a side or kLargestPixels, is refused.
// False with the reason in error.
bool DecodeImage(std::span<const std::uint8_t> bytes, int wanted_side, RgbaImage& image,
                 std::string& error);

// A palette PNG of width x height palette indices, rows top first: 4 bits a
// pixel for a palette of up to 16 colours, else 8.
// False with the reason in error (an index outside the palette included).
bool EncodePalettePng(int width, int height, std::span<const std::uint8_t> indices,
                      std::span<const Rgb> palette, std::vector<std::uint8_t>& png,
                      std::string& error);

// The palette PNG of width x height palette indices with each pixel enlarged
// to scale x scale, a picture (width * scale) x (height * scale), made
// without holding the enlarged indices. The same bytes as EncodePalettePng
// of the enlarged indices.
bool EncodeEnlargedPalettePng(int width, int height, int scale,
                              std::span<const std::uint8_t> indices, std::span<const Rgb> palette,
                              std::vector<std::uint8_t>& png, std::string& error);

}  // namespace icondeck::image
