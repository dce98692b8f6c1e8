// The screenshot key: the shown 640 x 480 picture as a 16-colour palette PNG
// where the desktop keeps pictures (a folder being browsed may not take new
// files), named by the local time, never over another file; its name shows
// in the window's title for a moment. The PNG is made by libpng through the
// picture library, the one picture codec this program maps.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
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

// Writes the palette indices as STEM.png in directory ("" the current one,
// else ending in '/'), or STEM-1.png, STEM-2.png, ... when the name is
// taken, never over a file. True with the name used in said, false with the
// reason.
bool WriteScreenshot(std::span<const std::uint8_t> indices, const std::string& directory,
                     const std::string& stem, std::string& said) {
    std::vector<std::uint8_t> png;
    if (!image::EncodePalettePng(PlanarScreen::kWidth, PlanarScreen::kHeight, indices,
                                 kDisplayPalette, png, said)) {
        return false;
    }
    for (int n = 0; n < kMostSuffixes; ++n) {
        std::string name = stem;
        if (n > 0) name.append("-").append(std::to_string(n));
        name.append(".png");
        switch (
            file_io::WriteFileWhole(directory, name, png, file_replacement::Existing::Keep, said)) {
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
    const std::string directory = PicturesDirectory();
    if (WriteScreenshot(indices, directory, TimeStem(), said)) {
        std::fprintf(stderr, "icondeck: screenshot %s%s\n", directory.c_str(), said.c_str());
        ShowTitleNote("screenshot " + said + " saved");
    } else {
        std::fprintf(stderr, "icondeck: screenshot failed: %s\n", said.c_str());
        ShowTitleNote("screenshot failed");
    }
}

}  // namespace icondeck::platform::sdl
