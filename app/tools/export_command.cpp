// Each file's cell as its view shows it (an icon's bitmap colours, a block
// put into a grid cell of the planar model) becomes a 16-colour palette PNG in
// the display's colours, each pixel enlarged to a square.
#include "app/tools/export_command.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/tools/failure_report.h"
#include "app/tools/input_names.h"
#include "app/tools/tool_cell.h"
#include "app/tools/tool_options.h"
#include "formats/bax_file.h"
#include "gfx/display_palette.h"
#include "image/image_codec.h"

namespace icondeck {

using namespace subcommand;

const char kExportHelp[] =
    "Usage: icondeck export [OPTION]... FILE...\n"
    "Writes NAME.png of each .ICO or .BAX file as the deck shows it: an icon's\n"
    "32 x 32 cell, a .BAX file's block at its own size, in the display's colours\n"
    "(a 16-colour palette PNG). NAME is the file's name as the browser shows it; a\n"
    "name an earlier file of the same run has taken gets the next alias\n"
    "(NAME~1.png, ...). An existing NAME.png is replaced. FILE - reads standard\n"
    "input.\n"
    "\n"
    "  -o, --output OUTDIR  write into OUTDIR, made if missing (default: each file's\n"
    "                       own directory)\n"
    "  -o, --output FILE    with one file: write FILE (ending in .png); - for\n"
    "                       standard output\n"
    "  -s, --scale N        enlarge each pixel to N x N, 1 to 16 (default "
    "1)\n" ICONDECK_REPLACE_OPTIONS_HELP ICONDECK_BATCH_OPTIONS_HELP
    "\n"
    "Exit status: 0 all exported (or kept), 1 any file failed, 2 usage error.\n";

namespace {

// The picture's indices with each pixel scale x scale.
std::vector<std::uint8_t> ScaledIndices(CellPicture& picture, int scale) {
    if (scale == 1) return std::move(picture.indices);
    const auto width = static_cast<std::size_t>(picture.width);
    const std::size_t out_width = width * static_cast<std::size_t>(scale);
    std::vector<std::uint8_t> out(out_width * static_cast<std::size_t>(picture.height * scale));
    for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
        std::uint8_t* row = &out[y * static_cast<std::size_t>(scale) * out_width];
        for (std::size_t x = 0; x < width; ++x) {
            std::fill_n(row + x * static_cast<std::size_t>(scale), scale,
                        picture.indices[y * width + x]);
        }
        for (int k = 1; k < scale; ++k) {
            std::copy(row, row + out_width, row + static_cast<std::ptrdiff_t>(k) * out_width);
        }
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> PaintedPng(CellPicture picture, int scale) {
    const std::vector<std::uint8_t> indices = ScaledIndices(picture, scale);
    std::vector<std::uint8_t> png;
    std::string error;
    if (!image::EncodePalettePng(picture.width * scale, picture.height * scale, indices,
                                 kDisplayPalette, png, error)) {
        throw Refusal{error};
    }
    return png;
}

Output ExportFile(const std::string& path, int scale, InputNames& names) {
    CellInput cell = ReadCellInput(path, names);
    AdmitInput(cell.input);
    cell.output.bytes = PaintedPng(ToolCellPicture(cell.input.bytes, cell.block), scale);
    cell.output.extension = "png";
    cell.output.deck = false;
    return std::move(cell.output);
}

}  // namespace icondeck
