// Each icon is painted into a grid cell of the planar model, the cell's
// 32 x 32 square captured and made a .BAX file, as the browser's B command
// does with the cell the user names.
#include "app/tools/convert_command.h"

#include <string>
#include <utility>

#include "app/tools/tool_cell.h"
#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/ico_file.h"

namespace icondeck {

using namespace subcommand;

const char kConvertHelp[] =
    "Usage: icondeck convert [OPTION]... FILE.ICO...\n"
    "Writes NAME.BAX for each icon, the same file the browser's B command makes of\n"
    "it. NAME is the icon's name as the browser shows it (8.3, upper case); a name\n"
    "an earlier file of the same run has taken gets the next alias (NAME~1.BAX, ...).\n"
    "An existing NAME.BAX is replaced. FILE.ICO - reads standard input.\n"
    "\n"
    "  -o, --output OUTDIR  write into OUTDIR, made if missing (default: each icon's\n"
    "                       own directory)\n"
    "  -o, --output FILE    with one icon: write FILE (ending in .BAX); - for\n"
    "                       standard output\n"
    "  -n, --no-clobber     keep an existing file instead of replacing it\n"
    "  -u, --update         replace an existing file only when its source is newer\n"
    "  -f, --force          replace an existing file (the default)\n"
    "      --dry-run        write nothing; list what would be written or kept\n"
    "  -q, --quiet          no progress line and no notes of names given\n"
    "  -v, --verbose        list every file written or kept\n"
    "      --sync           wait until each file is on the disk (default: as cp)\n"
    "  -h, --help           show this help\n"
    "  -V, --version        show the version\n"
    "\n"
    "Exit status: 0 all converted (or kept), 1 any file failed, 2 usage error.\n";

Output ConvertFile(const std::string& path, InputNames& names) {
    CellInput cell = ReadCellInput(path, names);
    if (cell.block) throw Refusal{"a .BAX file; convert takes icons (FILE.ICO) only"};
    AdmitInput(cell.input);
    PaintToolCell(cell.input.bytes, false);
    Output& output = cell.output;
    CaptureBuffer buffer;
    CaptureBlock(kToolCellX, kToolCellY, kToolCellX + kIconSide - 1, kToolCellY + kIconSide - 1,
                 buffer.Bytes());
    output.bytes = BaxFileBytes(buffer.Bytes(), kBaxPayloadBytes);
    output.extension = "BAX";
    return std::move(output);
}

}  // namespace icondeck
