// Each icon is painted into a grid cell of the planar model, the cell's
// 32 x 32 square captured and saved, as the browser's B command does with
// the cell the user names.
#include "app/convert_command.h"

#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/subcommand_support.h"
#include "app/tool_cell.h"
#include "formats/bax_file.h"
#include "formats/block_buffer.h"
#include "formats/block_image.h"
#include "formats/ico_file.h"
#include "gfx/planar_screen.h"

namespace icondeck {

namespace {

using namespace subcommand;

constexpr char kCommand[] = "convert";
constexpr char kHelp[] =
    "Usage: icondeck convert [-o OUTDIR] FILE.ICO...\n"
    "Writes NAME.BAX for each icon, the same file the browser's B command makes of it.\n"
    "NAME is the icon's name as the browser shows it (8.3, upper case).\n"
    "\n"
    "  -o, --output OUTDIR  write into OUTDIR (default: each icon's own directory)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 all converted, 1 any file failed, 2 usage error.\n";

// out_dir: absolute, or "" for the icon's own directory.
void ConvertOne(const std::string& path, const std::string& out_dir) {
    const ShownFile file = ResolveShownFile(path);
    // The visit lives until the function returns, so it covers both the painting and the save.
    // When out_dir is empty the name saved below has no directory part, and the visit is what puts
    // it beside the icon.
    const DirectoryVisit visit(file.directory);
    PaintToolCell(file);
    CaptureBuffer buffer;
    // Both corners are inclusive, hence the - 1: with a side of 32 the square runs from kToolCellX
    // to kToolCellX + 31. The capture reads what PaintToolCell has just painted, so it cannot move
    // above it.
    CaptureBlock(kToolCellX, kToolCellY, kToolCellX + kIconSide - 1, kToolCellY + kIconSide - 1,
                 buffer.Bytes());
    // out_dir is joined with no separator, so a value that is not empty has to end in a slash:
    // "/tmp/out/" and DUCK give "/tmp/out/DUCK.BAX".
    SaveBaxFile(out_dir + file.base + ".BAX", buffer.Bytes(), kBaxPayloadBytes);
}

}  // namespace

int ConvertCommand(int argc, char** argv) {
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    std::string out_dir;
    // Setting optind to 0 makes the C library's getopt start afresh, whatever an earlier scan in
    // the process left behind. With opterr 0 it prints nothing itself, and the messages come from
    // UsageError.
    optind = 0;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":o:h", kOptions, nullptr)) != -1;) {
        switch (c) {
            case 'o':
                out_dir = optarg;
                break;
            case 'h':
                std::fputs(kHelp, stdout);
                return kAllDone;
            // The leading ':' of the option string makes a missing argument arrive here and not as
            // an unknown option. It can only happen at the last word, so argv[optind - 1] is the
            // option itself.
            case ':':
                return UsageError(
                    kCommand, std::string("option '") + argv[optind - 1] + "' needs a directory");
            default:
                return UsageError(kCommand,
                                  std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind >= argc) return UsageError(kCommand, "no icon given");
    std::string out_absolute;
    if (!AbsoluteOutputDirectory(out_dir, out_absolute)) return kUsageError;

    Screen().Reset();
    int status = kAllDone;
    for (int i = optind; i < argc; ++i) {
        try {
            // A failure is caught per icon, so the later ones are still converted, and once status
            // is kSomeFailed nothing sets it back.
            ConvertOne(argv[i], out_absolute);
        } catch (...) {
            ReportFailure(argv[i], CurrentFailureReason());
            status = kSomeFailed;
        }
    }
    return status;
}

}  // namespace icondeck
