// The picture decoders that need large libraries (librsvg for SVG, gdk-pixbuf
// for BMP, GIF and the bitmaps of icon files) live in a module of their own,
// icondeck-codecs.so, opened only when a picture in one of those formats is
// met: a run that reads and writes only PNG and icons never maps them. The
// module is found from the running program's own path, never from the
// environment: beside the build tree's programs while building, in
// LIBDIR/icondeck/ once installed.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "image/picture_headers.h"
#include "image/rgba_image.h"

namespace icondeck::image {

// The one function the module exports. The caller has checked the format by
// content and the size from the header. A vector picture (Svg) is drawn with
// its longer side box_side pixels and its proportions kept; a raster one
// (Bmp, Gif, Ico: a single-image icon file) is decoded at its own size.
// False with the reason in error.
using DecodePictureFunction = bool(PictureFormat format, std::span<const std::uint8_t> bytes,
                                   int box_side, RgbaImage& image, std::string& error);
inline constexpr char kDecodePictureSymbol[] = "icondeck_decode_picture";
inline constexpr char kDecoderModuleName[] = "icondeck-codecs.so";

// Decodes through the module, opening it on first use. A module that cannot
// be found or opened fails this call (and every later one) with the reason.
bool DecodeInModule(PictureFormat format, std::span<const std::uint8_t> bytes, int box_side,
                    RgbaImage& image, std::string& error);

}  // namespace icondeck::image
