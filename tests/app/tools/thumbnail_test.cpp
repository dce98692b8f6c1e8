// The thumbnail a file manager shows for a .BAX file: the block as the .BAX
// view shows it, enlarged by the largest whole number that fits the size
// asked for; a file the view refuses gives no picture. The desktop's entry
// runs the program itself, so the last test does too.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/tools/tool_run.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

// Each pixel of colours (width x height) as a scale x scale square.
std::vector<std::uint8_t> Enlarged(const std::vector<std::uint8_t>& colours, int width, int scale) {
    const int height = static_cast<int>(colours.size()) / width;
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height * scale; ++y) {
        for (int x = 0; x < width * scale; ++x) {
            out.push_back(colours[static_cast<std::size_t>((y / scale) * width + x / scale)]);
        }
    }
    return out;
}

TEST(ThumbnailCommand, TheBlockEnlargedByTheLargestWholeNumberThatFits) {
    TempDir dir;
    const auto whole = BaxBytes(IconColours(MakeIcon(11)));
    auto narrow = whole;
    narrow[7] = 8;  // an 8 x 32 block
    dir.Write("WHOLE.BAX", whole);
    dir.Write("narrow.bax", narrow);
    dir.Write("NONAME", whole);  // a thumbnailer is given files of any name
    struct Case {
        const char* file;
        int size;
        int width;  // of the block
        int scale;
        std::vector<std::uint8_t> colours;
    };
    const Case cases[] = {
        {"WHOLE.BAX", 128, 32, 4, IconColours(MakeIcon(11))},
        {"WHOLE.BAX", 100, 32, 3, IconColours(MakeIcon(11))},
        {"WHOLE.BAX", 32, 32, 1, IconColours(MakeIcon(11))},
        {"WHOLE.BAX", 16, 32, 1, IconColours(MakeIcon(11))},    // nothing smaller than 1
        {"narrow.bax", 256, 8, 8, BaxBlockColours(narrow, 8)},  // the height decides
        {"NONAME", 64, 32, 2, IconColours(MakeIcon(11))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.size));
        const ToolRun run =
            RunTool({"thumbnail", "--size", std::to_string(c.size), c.file, "thumb.png"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Png png = ReadPng("thumb.png");
        EXPECT_EQ(png.width, c.width * c.scale);
        EXPECT_EQ(png.height, 32 * c.scale);
        EXPECT_EQ(png.indices, Enlarged(c.colours, c.width, c.scale));
    }
}

TEST(ThumbnailCommand, AFileTheBaxViewRefusesGivesNoPicture) {
    TempDir dir;
    const auto bax = BaxBytes(IconColours(MakeIcon(12)));
    auto unsigned_bax = bax;
    unsigned_bax[0] = 0;
    auto sizeless = bax;
    sizeless[5] = 2;  // a payload of the two size words only
    sizeless[6] = 0;
    dir.Write("ICON.BAX", unsigned_bax);
    dir.Write("NOSIZE.BAX", sizeless);
    dir.Write("SHORT.BAX", std::vector<std::uint8_t>(bax.begin(), bax.end() - 1));
    dir.Write("ICON.ICO", MakeIcon(12));  // admitted by length, refused as a .BAX
    for (const char* file : {"ICON.BAX", "NOSIZE.BAX", "SHORT.BAX", "ICON.ICO", "MISSING.BAX"}) {
        SCOPED_TRACE(file);
        const ToolRun run = RunTool({"thumbnail", "--size", "128", file, "thumb.png"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind(std::string("icondeck: ") + file + ": ", 0), 0u) << run.err;
        EXPECT_FALSE(dir.Exists("thumb.png"));
    }
}

// The command line of the thumbnailer entry, %s %i %o filled in as a file
// manager fills them: a size, the file's path, a PNG path elsewhere.
TEST(ThumbnailCommand, TheDesktopEntrysCommandRunsAsIs) {
    TempDir dir;
    fs::create_directories("home/My Icons");
    fs::create_directories("cache");
    const auto bax = BaxBytes(IconColours(MakeIcon(13)));
    dir.Write("home/My Icons/duck.bax", bax);
    const std::string entry = "icondeck thumbnail --size %s %i %o";
    const std::string in = (dir.Path() / "home/My Icons/duck.bax").string();
    const std::string out = (dir.Path() / "cache/0123abcd.png").string();
    std::vector<std::string> args;
    for (std::size_t at = 0; at < entry.size();) {
        const std::size_t end = std::min(entry.find(' ', at), entry.size());
        std::string word = entry.substr(at, end - at);
        if (word == "icondeck") word = ICONDECK_BINARY;
        if (word == "%s") word = "256";
        if (word == "%i") word = in;
        if (word == "%o") word = out;
        args.push_back(word);
        at = end + 1;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const Png png = ReadPng(out);
    EXPECT_EQ(png.width, 256);
    EXPECT_EQ(png.height, 256);
    EXPECT_EQ(png.indices, Enlarged(IconColours(MakeIcon(13)), 32, 8));
}

}  // namespace
}  // namespace icondeck::testing
