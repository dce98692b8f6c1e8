// Each icon's 32 x 32 square becomes a .BAX file, the one the browser's B
// command makes by capturing the cell the icon is painted in.
#include "app/tools/convert_command.h"

#include <string>
#include <utility>

#include "app/tools/failure_report.h"
#include "app/tools/input_names.h"
#include "app/tools/tool_cell.h"
#include "app/tools/tool_options.h"
#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/ico_cell.h"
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
    "                       standard output\n" ICONDECK_REPLACE_OPTIONS_HELP
        ICONDECK_BATCH_OPTIONS_HELP
    "\n"
    "Exit status: 0 all converted (or kept), 1 any file failed, 2 usage error.\n";

Output ConvertFile(const std::string& path, InputNames& names) {
    CellInput cell = ReadCellInput(path, names);
    if (cell.block) throw Refusal{"a .BAX file; convert takes icons (FILE.ICO) only"};
    AdmitInput(cell.input);
    Output& output = cell.output;
    // The block the browser's capture of the painted cell gives, made
    // straight from the bitmap.
    CaptureBuffer buffer;
    static_assert(kIcoBitmapOffset + kIcoBitmapBytes <= kBaxFileBytes);
    IcoBitmapBlock(std::span<const std::uint8_t>(cell.input.bytes)
                       .subspan<kIcoBitmapOffset, kIcoBitmapBytes>(),
                   buffer.Bytes());
    output.bytes = BaxFileBytes(buffer.Bytes(), kBaxPayloadBytes);
    output.extension = "BAX";
    return std::move(output);
}

}  // namespace icondeck
