// Feeds any byte string to the import path as the picture file it reads:
// the format known by content, the size checks of every header, the icon
// directory reader, a GIF's first frame, the SVGZ expansion and bounds, the
// decoders behind them (linked in here rather than opened as a module), and
// the reduction of what they give to a 32 x 32 icon. A refusal is an
// expected outcome; a crash, a read or write out of bounds, a leak or a
// decoded picture outside the admitted sizes is a fault.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "app/tools/icon_reduction.h"
#include "formats/ico_file.h"
#include "image/image_codec.h"
#include "image/picture_headers.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace icondeck;
    const std::span<const std::uint8_t> bytes(data, size);
    image::RgbaImage picture;
    std::string error;
    if (!image::DecodeImage(bytes, kIconSide, picture, error)) {
        Check(!error.empty());
        return 0;
    }
    Check(image::SizeAdmitted({picture.width, picture.height}, error));
    Check(picture.pixels.size() ==
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4);
    const IconImage icon = ReduceToIcon(picture);
    for (std::size_t p = 0; p < kIconPixels; ++p) Check(icon.indices[p] < 16);
    return 0;
}
