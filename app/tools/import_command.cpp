// Each picture is decoded, reduced to a 16-colour 32 x 32 icon and made a
// standard single-image icon file named after its source, made an 8.3 name.
#include "app/tools/import_command.h"

#include <string>
#include <vector>

#include "app/tools/failure_report.h"
#include "app/tools/icon_reduction.h"
#include "app/tools/input_bytes.h"
#include "app/tools/path_directory.h"
#include "app/tools/short_names.h"
#include "app/tools/tool_options.h"
#include "formats/ico_file.h"
#include "image/image_codec.h"

namespace icondeck {

using namespace subcommand;

namespace {

constexpr std::size_t kLargestSource = 64u << 20;  // bytes

}  // namespace

const char kImportHelp[] =
    "Usage: icondeck import [OPTION]... IMAGE...\n"
    "Writes NAME.ICO, a 766-byte 32 x 32, 16-colour icon, of each PNG, SVG, SVGZ,\n"
    "BMP, GIF, .ico or .cur picture (known by content): scaled to fit 32 x 32, laid\n"
    "over the grid's grey as the deck shows it and dithered to the deck's 16 colours;\n"
    "transparent only where it shows the grey itself. NAME is the picture's\n"
    "base name made an 8.3 name: kept whole when it fits (upper case, other\n"
    "characters as '_'), else a letter of each word and the rest for the last ones\n"
    "(media-playback-start: MPLSTART). A name taken by another file gets the next\n"
    "alias (NAME~1.ICO, ...). icondeck-sources.txt in the folder records each icon's\n"
    "picture: an icon is replaced only by a new import of the same picture, every\n"
    "other file is kept. IMAGE - reads standard input.\n"
    "\n"
    "  -o, --output OUTDIR  write into OUTDIR, made if missing (default: each\n"
    "                       picture's own directory)\n"
    "  -o, --output FILE    with one picture: write FILE (ending in .ICO); - for\n"
    "                       standard output\n" ICONDECK_BATCH_OPTIONS_HELP
    "\n"
    "Exit status: 0 all imported (or kept), 1 any file failed, 2 usage error.\n";

Output ImportFile(const std::string& path) {
    const InputBytes input = ReadInput(path, kLargestSource);
    if (input.too_large) throw Refusal{"file too large for a picture"};
    const std::vector<std::uint8_t>& bytes = input.bytes;
    std::string error;
    image::RgbaImage picture;
    if (!image::DecodeImage(bytes, kIconSide, picture, error)) throw Refusal{error};
    const auto icon = IcoFileBytes(ReduceToIcon(picture));

    Output output;
    output.bytes.assign(icon.begin(), icon.end());
    output.directory = DirectoryOf(path);
    output.base = DosBaseName(path);
    output.extension = "ICO";
    output.recorded = true;
    return output;
}

}  // namespace icondeck
