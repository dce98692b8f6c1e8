// The screenshot key: the shown 640 x 480 picture as an 8-bit palette PNG in
// the current directory, named by the local time, never over another file.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "gfx/planar_screen.h"
#include "platform/image/display_palette.h"
#include "platform/image/image_codec.h"
#include "platform/image/picture_file.h"
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform::sdl {

namespace {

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
    std::vector<std::uint8_t> png;
    std::string error;
    if (!image::EncodePalettePng(PlanarScreen::kWidth, PlanarScreen::kHeight, indices,
                                 image::kDisplayPalette, png, error)) {
        std::fprintf(stderr, "icondeck: screenshot failed: %s\n", error.c_str());
        return;
    }
    const std::string stem = TimeStem();
    for (int n = 0; n < kMostSuffixes; ++n) {
        char name[64];
        if (n == 0) {
            std::snprintf(name, sizeof name, "%s.png", stem.c_str());
        } else {
            std::snprintf(name, sizeof name, "%s-%d.png", stem.c_str(), n);
        }
        switch (image::WriteFileWhole("", name, png, image::Existing::Keep, error)) {
            case image::WriteResult::Written:
                std::fprintf(stderr, "icondeck: screenshot %s\n", name);
                return;
            case image::WriteResult::Exists:
                continue;
            case image::WriteResult::Failed:
                std::fprintf(stderr, "icondeck: screenshot failed: %s\n", error.c_str());
                return;
        }
    }
    std::fprintf(stderr, "icondeck: screenshot failed: too many of this second\n");
}

}  // namespace icondeck::platform::sdl
