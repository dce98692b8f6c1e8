// Each file is painted into a grid cell of the planar model as its view
// paints it, and the painted rectangle's colour indices become an 8-bit
// palette PNG in the display's colours, each pixel enlarged to a square.
#include "app/tools/export_command.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/tools/subcommand_support.h"
#include "app/tools/tool_cell.h"
#include "gfx/planar_screen.h"
#include "platform/image/display_palette.h"
#include "platform/image/image_codec.h"
#include "platform/image/picture_file.h"

namespace icondeck {

using namespace subcommand;

const char kExportHelp[] =
    "Usage: icondeck export [-o OUTDIR] [--scale N] FILE...\n"
    "Writes NAME.png of each .ICO or .BAX file as the deck shows it: an icon's\n"
    "32 x 32 cell, a .BAX file's block at its own size, in the display's colours\n"
    "(an 8-bit palette PNG). NAME is the file's name as the browser shows it.\n"
    "\n"
    "  -o, --output OUTDIR  write into OUTDIR, made if missing (default: each file's\n"
    "                       own directory)\n"
    "  -s, --scale N        enlarge each pixel to N x N, 1 to 16 (default 1)\n"
    "      --sync           wait until each file is on the disk (default: as cp)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 all exported, 1 any file failed, 2 usage error.\n";

namespace {

// The colour indices of the painted rectangle, each pixel scale x scale.
std::vector<std::uint8_t> ScaledIndices(int width, int height, int scale) {
    const PlanarScreen& screen = Screen();
    const int out_width = width * scale;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(out_width) *
                                  static_cast<std::size_t>(height * scale));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &out[static_cast<std::size_t>(y * scale) * out_width];
        for (int x = 0; x < width; ++x) {
            const auto colour =
                static_cast<std::uint8_t>(screen.PixelColour(kToolCellX + x, kToolCellY + y));
            for (int k = 0; k < scale; ++k) row[x * scale + k] = colour;
        }
        for (int k = 1; k < scale; ++k) {
            std::copy(row, row + out_width, row + static_cast<std::ptrdiff_t>(k) * out_width);
        }
    }
    return out;
}

}  // namespace

std::string ExportFile(const std::string& path, const ToolOptions& options) {
    const std::string& out_dir = options.out_dir;
    const int scale = options.scale;
    const ShownFile file = ResolveShownFile(path);
    const DirectoryVisit visit(file.directory);
    const PaintedSize size = PaintToolCell(file);
    const std::vector<std::uint8_t> indices = ScaledIndices(size.width, size.height, scale);
    std::vector<std::uint8_t> png;
    std::string error;
    if (!image::EncodePalettePng(size.width * scale, size.height * scale, indices,
                                 image::kDisplayPalette, png, error)) {
        throw Refusal{error};
    }
    const std::string name = StoredName(out_dir, file.base + ".png").name;
    if (image::WriteFileWhole(out_dir, name, png, image::Existing::Replace, error) !=
        image::WriteResult::Written) {
        throw Refusal{out_dir + name + ": " + error};
    }
    return out_dir.empty() ? file.directory : out_dir;
}

}  // namespace icondeck
