// Each icon is painted into a grid cell of the planar model, the cell's
// 32 x 32 square captured and saved, as the browser's B command does with
// the cell the user names.
#include "app/tools/convert_command.h"

#include <string>

#include "app/tools/tool_cell.h"
#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/ico_file.h"

namespace icondeck {

using namespace subcommand;

const char kConvertHelp[] =
    "Usage: icondeck convert [-o OUTDIR] FILE.ICO...\n"
    "Writes NAME.BAX for each icon, the same file the browser's B command makes of it.\n"
    "NAME is the icon's name as the browser shows it (8.3, upper case).\n"
    "\n"
    "  -o, --output OUTDIR  write into OUTDIR, made if missing (default: each icon's\n"
    "                       own directory)\n"
    "      --sync           wait until each file is on the disk (default: as cp)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 all converted, 1 any file failed, 2 usage error.\n";

std::string ConvertFile(const std::string& path, const ToolOptions& options) {
    const ShownFile file = ResolveShownFile(path);
    const DirectoryVisit visit(file.directory);
    PaintToolCell(file);
    CaptureBuffer buffer;
    CaptureBlock(kToolCellX, kToolCellY, kToolCellX + kIconSide - 1, kToolCellY + kIconSide - 1,
                 buffer.Bytes());
    // Saved from inside the directory it goes to, under its bare 8.3 name,
    // as B saves it: no path of the user's passes the 8.3 checks.
    const DirectoryVisit into_output(options.out_dir);
    SaveBaxFile(file.base + ".BAX", buffer.Bytes(), kBaxPayloadBytes);
    return options.out_dir.empty() ? file.directory : options.out_dir;
}

}  // namespace icondeck
