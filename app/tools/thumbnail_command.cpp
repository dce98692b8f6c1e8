/*
 * Makes one PNG in memory from one input: the bytes are read, admitted by length, painted as a
 * block, enlarged and encoded. A refusal on the way leaves as an exception.
 */
#include "app/tools/thumbnail_command.h"

#include <algorithm>
#include <utility>

#include "app/tools/export_command.h"
#include "app/tools/tool_cell.h"

namespace icondeck {

using namespace subcommand;

const char kThumbnailHelp[] =
    "Usage: icondeck thumbnail --size N FILE.BAX OUT.png\n"
    "Writes OUT.png, the block of FILE.BAX as the browser's .BAX view shows it, in\n"
    "the display's colours, enlarged by the largest whole number that keeps it\n"
    "within N x N pixels. A file the .BAX view refuses gives no picture. This is the\n"
    "command a file manager's thumbnailer runs; - stands for standard input or\n"
    "output.\n"
    "\n"
    "  -s, --size N   the largest width and height wanted, 1 to 4096\n"
    "  -h, --help     show this help\n"
    "  -V, --version  show the version\n"
    "\n"
    "Exit status: 0 written, 1 the file gave no picture, 2 usage error.\n";

Output ThumbnailFile(const std::string& path, int size) {
    const InputBytes input = ReadInput(path, LargestAdmitted());
    AdmitInput(input);
    // Whatever the file is called, it is shown as the .BAX view shows it.
    CellPicture painted = ToolCellPicture(input.bytes, true);
    // Integer division rounds down and the tighter side decides: size 100 and a 32 x 20 block give
    // min(3, 5) = 3, so 96 x 60. A size smaller than the block gives 0, raised to 1, and the
    // picture then exceeds size.
    const int scale = std::max(1, std::min(size / painted.width, size / painted.height));
    Output output;
    output.bytes = PaintedPng(std::move(painted), scale);
    return output;
}

}  // namespace icondeck
