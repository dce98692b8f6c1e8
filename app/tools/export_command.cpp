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

std::vector<std::uint8_t> PaintedPng(const CellPicture& picture, int scale) {
    // Enlarged as the rows are packed: the enlarged picture is never held.
    std::vector<std::uint8_t> png;
    std::string error;
    if (!image::EncodeEnlargedPalettePng(picture.width, picture.height, scale, picture.indices,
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
