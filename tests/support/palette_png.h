// Reads back an 8-bit palette PNG as its indices and palette, through
// libpng's own reader, for checks of what the program wrote.
#pragma once

#include <png.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gfx/display_palette.h"

namespace icondeck::testing {

// False with the reason in error, also for a PNG that is no palette picture.
inline bool DecodePalettePng(std::span<const std::uint8_t> png, int& width, int& height,
                             std::vector<std::uint8_t>& indices, std::vector<Rgb>& palette,
                             std::string& error) {
    png_image reader{};
    reader.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&reader, png.data(), png.size()) == 0) {
        error = reader.message;
        return false;
    }
    if ((reader.format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
        png_image_free(&reader);
        error = "not a palette picture";
        return false;
    }
    reader.format = PNG_FORMAT_RGB_COLORMAP;
    width = static_cast<int>(reader.width);
    height = static_cast<int>(reader.height);
    indices.resize(PNG_IMAGE_SIZE(reader));
    std::vector<std::uint8_t> colours(PNG_IMAGE_COLORMAP_SIZE(reader));
    if (png_image_finish_read(&reader, nullptr, indices.data(), 0, colours.data()) == 0) {
        error = reader.message;
        png_image_free(&reader);
        return false;
    }
    palette.clear();
    for (png_uint_32 i = 0; i < reader.colormap_entries; ++i) {
        palette.push_back({colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]});
    }
    return true;
}

}  // namespace icondeck::testing
