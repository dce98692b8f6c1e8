// The screenshot key: the shown 640 x 480 picture as an 8-bit palette PNG
// where the desktop keeps pictures (a folder being browsed may not take new
// files), named by the local time, never over another file; its name shows
// in the window's title for a moment.
// The PNG writer is a module beside the program, opened at the first
// screenshot: until then the program maps no picture codec.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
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

bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The pictures folder user-dirs.dirs names: a line XDG_PICTURES_DIR="..."
// whose value is an absolute path or one under "$HOME/". "" when none.
std::string UserDirsPictures(const std::string& home) {
    std::string config = Environment("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
    if (config.empty()) return "";
    std::ifstream dirs(config + "/user-dirs.dirs");
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
    constexpr std::string_view kHome = "$HOME/";
    for (std::string line; std::getline(dirs, line);) {
        if (line.rfind(kKey, 0) != 0 || line.size() < kKey.size() + 1 || line.back() != '"') {
            continue;
        }
        const std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
        if (value.rfind(kHome, 0) == 0) return home.empty() ? "" : home + value.substr(5);
        return value;
    }
    return "";
}

// Where screenshots go: $XDG_PICTURES_DIR, else the pictures folder of
// user-dirs.dirs, else the home folder, else the current directory; each
// only when it is an existing directory given by an absolute path.
std::string PicturesDirectory() {
    const std::string home = Environment("HOME");
    for (const std::string& place :
         {Environment("XDG_PICTURES_DIR"), UserDirsPictures(home), home}) {
        if (IsDirectory(place)) return place.back() == '/' ? place : place + "/";
    }
    return "";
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
        ShowTitleNote("screenshot failed");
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
    const std::string directory = PicturesDirectory();
    if (writer(indices.data(), PlanarScreen::kWidth, PlanarScreen::kHeight, directory.c_str(),
               TimeStem().c_str(), message, sizeof message) == screenshot::kWritten) {
        std::fprintf(stderr, "icondeck: screenshot %s%s\n", directory.c_str(), message);
        ShowTitleNote(std::string("screenshot ") + message + " saved");
    } else {
        std::fprintf(stderr, "icondeck: screenshot failed: %s\n", message);
        ShowTitleNote("screenshot failed");
    }
}

}  // namespace icondeck::platform::sdl
