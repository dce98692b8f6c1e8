// Each file is painted into a grid cell of the planar model as its view
// paints it, and the painted rectangle's colour indices become an 8-bit
// palette PNG in the display's colours, each pixel enlarged to a square.
#include "app/export_command.h"

#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/display_palette.h"
#include "app/subcommand_support.h"
#include "app/tool_cell.h"
#include "gfx/planar_screen.h"
#include "platform/image/image_codec.h"
#include "platform/image/picture_file.h"

namespace icondeck {

namespace {

using namespace subcommand;

constexpr char kCommand[] = "export";
// The scale error message in ExportCommand and the help text spell out these two bounds in words,
// so all of them have to change together.
constexpr int kSmallestScale = 1;
constexpr int kLargestScale = 16;
constexpr char kHelp[] =
    "Usage: icondeck export [-o OUTDIR] [--scale N] FILE...\n"
    "Writes NAME.png of each .ICO or .BAX file as the deck shows it: an icon's\n"
    "32 x 32 cell, a .BAX file's block at its own size, in the display's colours\n"
    "(an 8-bit palette PNG). NAME is the file's name as the browser shows it.\n"
    "\n"
    "  -o, --output OUTDIR  write into OUTDIR (default: each file's own directory)\n"
    "  -s, --scale N        enlarge each pixel to N x N, 1 to 16 (default 1)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 all exported, 1 any file failed, 2 usage error.\n";

// The colour indices of the painted rectangle, each pixel scale x scale.
std::vector<std::uint8_t> ScaledIndices(int width, int height, int scale) {
    const PlanarScreen& screen = Screen();
    const int out_width = width * scale;
    // Rows lie one after another with no padding, out_width bytes each: a 32 x 32 cell at scale 3
    // gives 96 x 96, or 9216 bytes.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(out_width) *
                                  static_cast<std::size_t>(height * scale));
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &out[static_cast<std::size_t>(y * scale) * out_width];
        for (int x = 0; x < width; ++x) {
            const auto colour =
                static_cast<std::uint8_t>(screen.PixelColour(kToolCellX + x, kToolCellY + y));
            // At scale 3, the pixel at x = 2 fills columns 6, 7 and 8.
            for (int k = 0; k < scale; ++k) row[x * scale + k] = colour;
        }
        // The row is widened once and then copied to the scale - 1 rows beneath it. At scale 1 the
        // loop does nothing.
        for (int k = 1; k < scale; ++k) {
            std::copy(row, row + out_width, row + static_cast<std::ptrdiff_t>(k) * out_width);
        }
    }
    return out;
}

// out_dir: absolute, or "" for the file's own directory.
void ExportOne(const std::string& path, const std::string& out_dir, int scale) {
    const ShownFile file = ResolveShownFile(path);
    const DirectoryVisit visit(file.directory);
    // The painting has to come before ScaledIndices, which reads the pixels back from the shared
    // screen. The size it returns bounds that reading, so a block smaller or larger than an icon
    // is exported at its own size.
    const PaintedSize size = PaintToolCell(file);
    const std::vector<std::uint8_t> indices = ScaledIndices(size.width, size.height, scale);
    const auto palette = DisplayPaletteRgb();
    std::vector<std::uint8_t> png;
    std::string error;
    // The encoder is given the enlarged dimensions, which have to match the length of indices.
    if (!image::EncodePalettePng(size.width * scale, size.height * scale, indices, palette, png,
                                 error)) {
        throw Refusal{error};
    }
    const std::string name = StoredName(out_dir, file.base + ".png");
    // An existing picture is replaced without a question. Any result but Written becomes a
    // Refusal, which ExportCommand reports before going on to the next file.
    if (image::WriteFileWhole(out_dir, name, png, image::Existing::Replace, error) !=
        image::WriteResult::Written) {
        throw Refusal{out_dir + name + ": " + error};
    }
}

// Accepts a whole decimal number within the bounds and leaves scale untouched otherwise. end ==
// text catches text with no digits, and *end catches a tail such as the x of "4x". A number too
// large for long needs no check of errno, because strtol then returns the largest or smallest
// long, which is out of range anyway.
bool ParseScale(const char* text, int& scale) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < kSmallestScale || value > kLargestScale) {
        return false;
    }
    scale = static_cast<int>(value);
    return true;
}

}  // namespace

int ExportCommand(int argc, char** argv) {
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"scale", required_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    std::string out_dir;
    int scale = kSmallestScale;
    // A value of 0 restarts the C library's option scan completely, and opterr 0 leaves the
    // wording of errors to UsageError.
    optind = 0;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":o:s:h", kOptions, nullptr)) != -1;) {
        switch (c) {
            case 'o':
                out_dir = optarg;
                break;
            case 's':
                // Checked while the options are still being read, so a bad scale ends the command
                // before a file is exported. If the option is repeated, the last value counts.
                if (!ParseScale(optarg, scale)) {
                    return UsageError(kCommand, std::string("scale '") + optarg +
                                                    "' is not a whole number from 1 to 16");
                }
                break;
            case 'h':
                std::fputs(kHelp, stdout);
                return kAllDone;
            case ':':
                return UsageError(kCommand,
                                  std::string("option '") + argv[optind - 1] + "' needs a value");
            default:
                return UsageError(kCommand,
                                  std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // getopt_long moves the options ahead of the other words, so from optind on there are only
    // files, even where an option was typed after them.
    if (optind >= argc) return UsageError(kCommand, "no file given");
    std::string out_absolute;
    // The directory is made absolute once, before the loop, because ExportOne uses it while it is
    // visiting each file's own directory.
    if (!AbsoluteOutputDirectory(out_dir, out_absolute)) return kUsageError;

    // One reset serves the whole run; each file is then painted into the same cell over the one
    // before it.
    Screen().Reset();
    int status = kAllDone;
    for (int i = optind; i < argc; ++i) {
        try {
            ExportOne(argv[i], out_absolute, scale);
        } catch (...) {
            ReportFailure(argv[i], CurrentFailureReason());
            status = kSomeFailed;
        }
    }
    return status;
}

}  // namespace icondeck
