/*
 * Takes one picture, from its path or from given bytes, to a finished icon file, keeping nothing
 * between calls; a refused step throws.
 */
#include "app/tools/picture_import.h"

#include "app/tools/failure_report.h"
#include "app/tools/icon_reduction.h"
#include "app/tools/input_bytes.h"
#include "app/tools/tool_options.h"
#include "formats/ico_file.h"
#include "image/image_codec.h"

namespace icondeck {

using namespace subcommand;

std::vector<std::uint8_t> ImportedIcon(const std::string& path,
                                       const std::vector<std::uint8_t>& given, Dither dither) {
    InputBytes read;
    if (path != kStandardStream) {
        read = ReadInput(path, kLargestPictureFile);
        // ReadInput only flags an oversized file and leaves bytes empty, so decoding must not go
        // on.
        if (read.too_large) throw Refusal{"file too large for a picture"};
    }
    // Both choices are lvalues, so the picture's bytes are bound here, not copied.
    const std::vector<std::uint8_t>& bytes = path == kStandardStream ? given : read.bytes;
    std::string error;
    image::RgbaImage picture;
    if (!image::DecodeImage(bytes, kIconSide, picture, error)) throw Refusal{error};
    const auto icon = IcoFileBytes(ReduceToIcon(picture, dither));
    return {icon.begin(), icon.end()};
}

}  // namespace icondeck
