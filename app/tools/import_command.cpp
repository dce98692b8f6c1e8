// Each picture is decoded, reduced to a 16-colour 32 x 32 icon and written
// as a standard single-image icon file under its source's name made an 8.3
// name. An icon of that name already in the directory, as the file services
// find it (case ignored), is kept unless --force is given.
#include "app/tools/import_command.h"

#include <string>
#include <vector>

#include "app/tools/icon_reduction.h"
#include "formats/ico_file.h"
#include "platform/image/image_codec.h"
#include "platform/image/picture_file.h"

namespace icondeck {

using namespace subcommand;

namespace {

constexpr std::size_t kLargestSource = 64u << 20;  // bytes

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

const char kImportHelp[] =
    "Usage: icondeck import [-o OUTDIR] [--force] IMAGE...\n"
    "Writes NAME.ICO, a 766-byte 32 x 32, 16-colour icon, of each PNG, SVG, SVGZ,\n"
    "BMP, GIF, .ico or .cur picture (known by content): scaled to fit 32 x 32, laid\n"
    "over the grid's grey as the deck shows it and dithered to the deck's 16 colours;\n"
    "transparent only where it shows the grey itself. NAME is the picture's\n"
    "base name made an 8.3 name: upper case, other characters as '_', at most 8.\n"
    "\n"
    "  -o, --output OUTDIR  write into OUTDIR, made if missing (default: each\n"
    "                       picture's own directory)\n"
    "  -f, --force          replace an existing NAME.ICO (default: keep it, report it)\n"
    "      --sync           wait until each file is on the disk (default: as cp)\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 all imported, 1 any file failed or was kept, 2 usage error.\n";

std::string ImportFile(const std::string& path, const ToolOptions& options) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!image::ReadFileWhole(path, kLargestSource, bytes, error)) throw Refusal{error};
    image::RgbaImage picture;
    if (!image::DecodeImage(bytes, kIconSide, picture, error)) throw Refusal{error};
    const auto icon = IcoFileBytes(ReduceToIcon(picture));

    const std::string directory = options.out_dir.empty() ? DirectoryOf(path) : options.out_dir;
    const std::string shown = DosBaseName(path) + ".ICO";
    // The file services' view decides what counts as the same name: case is
    // ignored, so duck.ico is the DUCK.ICO that this would make.
    const std::string kept = " exists; kept (--force replaces it)";
    const StoredFile stored = StoredName(directory, shown);
    if (stored.exists && !options.force) throw Refusal{directory + shown + kept};
    const std::string& name = stored.name;
    const auto result = image::WriteFileWhole(
        directory, name, icon, options.force ? image::Existing::Replace : image::Existing::Keep,
        error);
    if (result == image::WriteResult::Exists) throw Refusal{directory + name + kept};
    if (result == image::WriteResult::Failed) throw Refusal{directory + name + ": " + error};
    return directory;
}

}  // namespace icondeck
