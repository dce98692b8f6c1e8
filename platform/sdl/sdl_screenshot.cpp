// The screenshot key: the shown 640 x 480 picture as an 8-bit palette PNG in
// the current directory, named by the local time, never over another file.
// The PNG is made by libpng through the picture library, the one picture
// codec this program maps.
#include <cstdio>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "file_io/whole_file.h"
#include "gfx/display_palette.h"
#include "gfx/planar_screen.h"
#include "image/image_codec.h"
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform::sdl {

namespace {

// Names tried within one second before giving up.
constexpr int kMostSuffixes = 1000;

// "icondeck-YYYYMMDD-HHMMSS" of the local time now.
std::string TimeStem() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stem[32];
    std::strftime(stem, sizeof stem, "icondeck-%Y%m%d-%H%M%S", &local);
    return stem;
}

// Writes the palette indices as STEM.png, or STEM-1.png, STEM-2.png, ...
// when the name is taken, never over a file. True with the name used in
// said, false with the reason.
bool WriteScreenshot(std::span<const std::uint8_t> indices, const std::string& stem,
                     std::string& said) {
    std::vector<std::uint8_t> png;
    if (!image::EncodePalettePng(PlanarScreen::kWidth, PlanarScreen::kHeight, indices,
                                 kDisplayPalette, png, said)) {
        return false;
    }
    for (int n = 0; n < kMostSuffixes; ++n) {
        std::string name = stem;
        if (n > 0) name.append("-").append(std::to_string(n));
        name.append(".png");
        switch (file_io::WriteFileWhole("", name, png, file_io::Existing::Keep, said)) {
            case file_io::WriteResult::Written:
                said = name;
                return true;
            case file_io::WriteResult::Exists:
                continue;
            case file_io::WriteResult::Failed:
                return false;
        }
    }
    said = "too many of this second";
    return false;
}

}  // namespace

void SaveScreenshot() {
    const PlanarScreen& screen = Screen();
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(PlanarScreen::kWidth) *
                                      PlanarScreen::kHeight);
    for (int y = 0; y < PlanarScreen::kHeight; ++y) {
        for (int x = 0; x < PlanarScreen::kWidth; ++x) {
            indices[static_cast<std::size_t>(y) * PlanarScreen::kWidth + x] =
                static_cast<std::uint8_t>(screen.PixelColour(x, y));
        }
    }
    std::string said;
    if (WriteScreenshot(indices, TimeStem(), said)) {
        std::fprintf(stderr, "icondeck: screenshot %s\n", said.c_str());
    } else {
        std::fprintf(stderr, "icondeck: screenshot failed: %s\n", said.c_str());
    }
}

}  // namespace icondeck::platform::sdl
