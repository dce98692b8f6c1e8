// The thumbnail a file manager shows for a .BAX file: the block as the .BAX
// view shows it, enlarged by the largest whole number that fits the size
// asked for, never larger than it; an icon as the icon view shows it; a file
// the view refuses gives no picture and its reason in words. The picture is
// written into the file named, as a client that reads it through its own
// descriptor needs. The desktop's entry runs the program itself, so the
// last test does too.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// Every step-th pixel of every step-th row, from the first.
std::vector<std::uint8_t> EveryOther(const std::vector<std::uint8_t>& colours, int width,
                                     int step) {
    const int height = static_cast<int>(colours.size()) / width;
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; y += step) {
        for (int x = 0; x < width; x += step) {
            out.push_back(colours[static_cast<std::size_t>(y * width + x)]);
        }
    }
    return out;
}

// A .BAX holding a block of width x height (width a multiple of 8), its
// plane bytes made from seed.
std::vector<std::uint8_t> BlockBax(int width, int height, int seed) {
    std::vector<std::uint8_t> bax(671, 0);
    bax[0] = 0xFD;
    bax[5] = 664 & 0xFF;
    bax[6] = 664 >> 8;
    bax[7] = static_cast<std::uint8_t>(width);
    bax[8] = static_cast<std::uint8_t>(width >> 8);
    bax[9] = static_cast<std::uint8_t>(height);
    bax[10] = static_cast<std::uint8_t>(height >> 8);
    // As many of them as the file holds.
    const int bytes = std::min(height * 4 * width / 8, 664 - 4);
    for (int k = 0; k < bytes; ++k)
        bax[static_cast<std::size_t>(11 + k)] = static_cast<std::uint8_t>(seed + 37 * k);
    return bax;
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

// The freedesktop rule: the longer side at most the size asked for. A
// picture larger than that keeps its shape, each pixel shown the one that
// lands on it.
TEST(ThumbnailCommand, NeverLargerThanTheSizeOnItsLongerSide) {
    TempDir dir;
    const auto whole = BaxBytes(IconColours(MakeIcon(14)));
    dir.Write("WHOLE.BAX", whole);
    dir.Write("LINE.BAX", BlockBax(600, 1, 3));
    dir.Write("TALL.BAX", BlockBax(8, 160, 5));
    struct Case {
        const char* file;
        int size;
        int width;
        int height;
    };
    const Case cases[] = {
        {"WHOLE.BAX", 16, 16, 16}, {"WHOLE.BAX", 1, 1, 1},      {"LINE.BAX", 128, 128, 1},
        {"LINE.BAX", 600, 600, 1}, {"LINE.BAX", 4096, 3600, 6}, {"TALL.BAX", 100, 5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.size));
        const ToolRun run =
            RunTool({"thumbnail", "--size", std::to_string(c.size), c.file, "thumb.png"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Png png = ReadPng("thumb.png");
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_LE(std::max(png.width, png.height), c.size);
    }
    // Halved, every other pixel of every other row.
    ASSERT_EQ(RunTool({"thumbnail", "--size", "16", "WHOLE.BAX", "half.png"}).status, 0);
    EXPECT_EQ(ReadPng("half.png").indices, EveryOther(IconColours(MakeIcon(14)), 32, 2));
    // A line 600 pixels long shown whole at its own size.
    ASSERT_EQ(RunTool({"thumbnail", "--size", "600", "LINE.BAX", "line.png"}).status, 0);
    EXPECT_EQ(ReadPng("line.png").indices, BaxBlockColours(BlockBax(600, 1, 3), 600, 1));
}

// A .ICO is drawn as the icon view shows it, whatever the length the deck
// admits it by.
TEST(ThumbnailCommand, AnIconIsDrawnAsTheIconViewShowsIt) {
    TempDir dir;
    dir.Write("ICON.ICO", MakeIcon(12));
    dir.Write("lower.ico", MakeIcon(15));
    for (const auto& [file, seed] : {std::pair{"ICON.ICO", 12}, std::pair{"lower.ico", 15}}) {
        SCOPED_TRACE(file);
        const ToolRun run = RunTool({"thumbnail", "--size", "64", file, "thumb.png"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Png png = ReadPng("thumb.png");
        EXPECT_EQ(png.width, 64);
        EXPECT_EQ(png.height, 64);
        EXPECT_EQ(png.indices, Enlarged(IconColours(MakeIcon(seed)), 32, 2));
    }
}

TEST(ThumbnailCommand, AFileTheBaxViewRefusesGivesNoPictureAndItsReasonInWords) {
    TempDir dir;
    const auto bax = BaxBytes(IconColours(MakeIcon(12)));
    auto unsigned_bax = bax;
    unsigned_bax[0] = 0;
    auto sizeless = bax;
    sizeless[5] = 2;  // a payload of the two size words only
    sizeless[6] = 0;
    auto empty = bax;
    empty[7] = 0;  // a block 0 pixels wide
    empty[8] = 0;
    auto overlong = bax;
    overlong[5] = 700 & 0xFF;  // more payload than the file holds
    overlong[6] = 700 >> 8;
    dir.Write("ICON.BAX", unsigned_bax);
    dir.Write("NOSIZE.BAX", sizeless);
    dir.Write("EMPTY.BAX", empty);
    dir.Write("LONG.BAX", overlong);
    dir.Write("HUGE.BAX", BlockBax(640, 480, 1));
    dir.Write("WIDE.BAX", BlockBax(600, 3, 1));
    dir.Write("SHORT.BAX", std::vector<std::uint8_t>(bax.begin(), bax.end() - 1));
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"ICON.BAX", "not a .BAX file: it does not start with 0xFD"},
        {"NOSIZE.BAX", "an empty block (32 x 0)"},
        {"EMPTY.BAX", "an empty block (0 x 32)"},
        {"LONG.BAX",
         "not a whole .BAX file: its header gives 700 bytes of block, the file holds 664"},
        {"HUGE.BAX", "a block of 640 x 480, too large for the screen"},
        {"WIDE.BAX", "a block of 600 x 3 needs 904 bytes, more than a .BAX file holds"},
        {"SHORT.BAX", "not a file the deck shows: 670 bytes (766 or 671 expected)"},
        {"MISSING.BAX", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ToolRun run = RunTool({"thumbnail", "--size", "128", c.file, "thumb.png"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("icondeck: ") + c.file + ": " + c.reason + "\n");
        EXPECT_FALSE(dir.Exists("thumb.png"));
    }
}

// A client such as tumbler makes the output file, keeps it open and reads
// the picture through its own descriptor once the command has ended: the
// picture must be in that very file. A link, and the input itself, are not
// written.
TEST(ThumbnailCommand, ThePictureGoesIntoTheFileGiven) {
    TempDir dir;
    dir.Write("DUCK.BAX", BaxBytes(IconColours(MakeIcon(16))));
    dir.Write("made.png", std::vector<std::uint8_t>(5000, 'x'));  // longer than the picture
    const int kept = open("made.png", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    struct stat before;
    ASSERT_EQ(fstat(kept, &before), 0);
    ASSERT_EQ(RunTool({"thumbnail", "--size", "32", "DUCK.BAX", "made.png"}).status, 0);
    std::vector<std::uint8_t> through_descriptor(8192);
    const ssize_t n = read(kept, through_descriptor.data(), through_descriptor.size());
    close(kept);
    ASSERT_GT(n, 0);
    through_descriptor.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(through_descriptor, ReadBytes("made.png"));
    // Emptied first: the file ends where the picture's IEND chunk ends,
    // nothing of what it held before is left after it.
    const std::vector<std::uint8_t> kIend = {0,   0,   0,    0,    'I',  'E',
                                             'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    ASSERT_GE(through_descriptor.size(), kIend.size());
    EXPECT_TRUE(std::equal(kIend.begin(), kIend.end(),
                           through_descriptor.end() - static_cast<std::ptrdiff_t>(kIend.size())));
    struct stat after;
    ASSERT_EQ(stat("made.png", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadPng("made.png").indices, IconColours(MakeIcon(16)));

    dir.Write("target.png", std::vector<std::uint8_t>{'k', 'e', 'p', 't'});
    fs::create_symlink("target.png", "link.png");
    ToolRun run = RunTool({"thumbnail", "--size", "32", "DUCK.BAX", "link.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadText("target.png"), "kept");
    run = RunTool({"thumbnail", "--size", "32", "DUCK.BAX", "DUCK.BAX"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "icondeck: DUCK.BAX: DUCK.BAX: is the file shown; not replaced\n");
    EXPECT_EQ(ReadBytes("DUCK.BAX"), BaxBytes(IconColours(MakeIcon(16))));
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
