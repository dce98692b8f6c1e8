// The browser program as the system sees it once the icondeck command has
// become it: what it has mapped (the window's libraries, and no picture
// codec, which only the tools and the screenshot key need), and the window
// class by which the desktop knows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck::testing {
namespace {

// The file names of everything mapped into the process.
std::set<std::string> MappedFiles(pid_t pid) {
    std::set<std::string> files;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find('/');
        if (slash == std::string::npos) continue;
        files.insert(std::filesystem::path(line.substr(slash)).filename().string());
    }
    return files;
}

bool MapsOneOf(const std::set<std::string>& files, const std::string& prefix) {
    for (const std::string& file : files) {
        if (file.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

TEST(BrowserProcess, WaitingMapsNoPictureCodecButLibpng) {
    TempDir dir(false);
    std::filesystem::copy_file(ICONDECK_SOURCE_DIR "/samples/ANGEL.ICO", dir.Path() / "ANGEL.ICO");
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path());
    x.FindWindow();
    const std::set<std::string> files = MappedFiles(x.ProgramPid());
    // The command has become the browser program, with its window's library.
    EXPECT_TRUE(MapsOneOf(files, "icondeck-browser"));
    EXPECT_TRUE(MapsOneOf(files, "libSDL2-2.0"));
    // libpng is the screenshot key's writer; no decoder comes with it.
    for (const char* codec : {"libSDL2_image", "librsvg", "libtiff", "libjpeg", "libwebp",
                              "libcairo", "libglib", "libgdk_pixbuf"}) {
        EXPECT_FALSE(MapsOneOf(files, codec)) << codec;
    }
}

// The class the desktop entry names (StartupWMClass), whatever the
// program's file is called.
TEST(BrowserProcess, WindowClassIsIcondeck) {
    TempDir dir(false);
    XvfbSession x;
    x.Start({ICONDECK_BINARY}, dir.Path());
    const std::string window = x.FindWindow();
    const std::string command = "DISPLAY=" + x.Display() + " xprop -id " + window + " WM_CLASS";
    std::string said;
    if (FILE* xprop = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, xprop) != nullptr) said += buffer;
        pclose(xprop);
    }
    EXPECT_EQ(said, "WM_CLASS(STRING) = \"icondeck\", \"icondeck\"\n");
}

}  // namespace
}  // namespace icondeck::testing
