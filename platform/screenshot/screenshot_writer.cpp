/*
 * Encodes palette indices as a PNG in memory once, then tries numbered file names until one is
 * free. Existing::Keep makes each try refuse a taken name, so no separate check is needed.
 */
#include "platform/screenshot/screenshot_writer.h"

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "gfx/display_palette.h"
#include "image/image_codec.h"
#include "image/picture_file.h"

namespace {

// Names tried within one second before giving up.
constexpr int kMostSuffixes = 1000;

// Passes answer through so callers can return it directly; snprintf cuts and terminates the text,
// and with size 0 out is not touched.
int Answer(int answer, const std::string& text, char* out, std::size_t size) {
    if (size > 0) std::snprintf(out, size, "%s", text.c_str());
    return answer;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int icondeck_write_screenshot(
    const std::uint8_t* indices, int width, int height, const char* stem, char* written,
    std::size_t size) {
    using namespace icondeck;
    // The cast comes first so that the product is computed in size_t, not int.
    const std::span<const std::uint8_t> pixels(indices, static_cast<std::size_t>(width) * height);
    std::vector<std::uint8_t> png;
    std::string error;
    if (!image::EncodePalettePng(width, height, pixels, kDisplayPalette, png, error)) {
        return Answer(screenshot::kFailed, error, written, size);
    }
    // For stem S the names run S.png, S-1.png, up to S-999.png.
    for (int n = 0; n < kMostSuffixes; ++n) {
        std::string name = stem;
        if (n > 0) name.append("-").append(std::to_string(n));
        name.append(".png");
        switch (image::WriteFileWhole("", name, png, image::Existing::Keep, error)) {
            case image::WriteResult::Written:
                return Answer(screenshot::kWritten, name, written, size);
            case image::WriteResult::Exists:
                continue;
            case image::WriteResult::Failed:
                return Answer(screenshot::kFailed, error, written, size);
        }
    }
    return Answer(screenshot::kFailed, "too many of this second", written, size);
}
