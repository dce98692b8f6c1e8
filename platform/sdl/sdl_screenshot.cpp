// The screenshot key: the shown 640 x 480 picture as a 16-colour palette PNG in
// the current directory, named by the local time, never over another file.
// The PNG writer is a module beside the program, opened at the first
// screenshot: until then the program maps no picture codec.
#include <dlfcn.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "gfx/planar_screen.h"
#include "platform/program_directory.h"
#include "platform/screenshot/screenshot_writer.h"
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform::sdl {

namespace {

constexpr std::size_t kMessageSize = 512;

// "icondeck-YYYYMMDD-HHMMSS" of the local time now.
std::string TimeStem() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stem[32];
    std::strftime(stem, sizeof stem, "icondeck-%Y%m%d-%H%M%S", &local);
    return stem;
}

// The writer's entry point, from the module beside this program (never one
// found through a search path or the environment); opened once and kept.
// Empty, with the reason in error, when it cannot be had.
IcondeckWriteScreenshot Writer(std::string& error) {
    static IcondeckWriteScreenshot writer = nullptr;
    if (writer != nullptr) return writer;
    const std::optional<std::string> directory = ProgramDirectory();
    if (!directory) {
        error = "cannot tell where the program lies";
        return nullptr;
    }
    const std::string path = *directory + "/" + screenshot::kModuleFile;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : path;
        return nullptr;
    }
    writer = reinterpret_cast<IcondeckWriteScreenshot>(dlsym(module, screenshot::kWriteEntry));
    if (writer == nullptr) {
        error = path + " has no " + screenshot::kWriteEntry;
        dlclose(module);
    }
    return writer;
}

}  // namespace

void SaveScreenshot() {
    std::string error;
    const IcondeckWriteScreenshot writer = Writer(error);
    if (writer == nullptr) {
        std::fprintf(stderr, "icondeck: screenshot failed: %s\n", error.c_str());
        return;
    }
    const PlanarScreen& screen = Screen();
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(PlanarScreen::kWidth) *
                                      PlanarScreen::kHeight);
    for (int y = 0; y < PlanarScreen::kHeight; ++y) {
        for (int x = 0; x < PlanarScreen::kWidth; ++x) {
            indices[static_cast<std::size_t>(y) * PlanarScreen::kWidth + x] =
                static_cast<std::uint8_t>(screen.PixelColour(x, y));
        }
    }
    char message[kMessageSize];
    if (writer(indices.data(), PlanarScreen::kWidth, PlanarScreen::kHeight, TimeStem().c_str(),
               message, sizeof message) == screenshot::kWritten) {
        std::fprintf(stderr, "icondeck: screenshot %s\n", message);
    } else {
        std::fprintf(stderr, "icondeck: screenshot failed: %s\n", message);
    }
}

}  // namespace icondeck::platform::sdl
