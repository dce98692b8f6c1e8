// The command-line tools run in this process with their output captured:
// what convert, export and import write, the failures they report per file
// and their exit statuses. The expected pictures are worked out from the
// file bytes here (screen_checks.h), not through the program's painters.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/tools/short_names.h"
#include "app/tools/subcommands.h"
#include "formats/page_layout.h"
#include "gfx/palette.h"
#include "image/decoding_bounds.h"
#include "image/image_codec.h"
#include "tests/app/tools/tool_run.h"
#include "tests/support/scenario.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"

extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);
extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count);
extern "C" int __real_fflush(FILE* stream);
extern "C" int __wrap_fflush(FILE* stream);

namespace icondeck::testing {
namespace {

namespace fs = std::filesystem;

// The test program is linked with --wrap=write and --wrap=fflush: every
// write and flush of the product's code comes here first. A child armed with
// RaiseAtWrite raises the signal inside the file replacer's write of the
// given file of a batch (each file is one write; a line added to import's
// record is not counted), while that file's temporary is open.
struct WriteSignal {
    int writes_left = 0;
    int signal = 0;
};
WriteSignal g_write_signal;

void RaiseAtWrite(int write_number, int signal) {
    g_write_signal = {write_number, signal};
}

// A child armed with a pause stops once it has listed that many lines on
// stdout (each -v line is flushed on its own), or in its first write to a
// file of the given name: it says so on reached and goes on when a byte
// comes on go.
struct ProcessPause {
    int lines_left = 0;
    const char* write_to = nullptr;
    int reached = -1;
    int go = -1;
};
ProcessPause g_pause;

void Pause() {
    const int saved_errno = errno;
    const char reached = 1;
    __real_write(g_pause.reached, &reached, 1);
    char go;
    while (read(g_pause.go, &go, 1) < 0 && errno == EINTR) {
    }
    g_pause = {};
    errno = saved_errno;
}

// Whether fd is open on a file of that name.
bool WritesTo(int fd, const char* name) {
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return fs::path(target).filename() == name;
}

// The plain files of a directory by name, with their bytes.
std::map<std::string, std::vector<std::uint8_t>> FilesIn(const fs::path& directory) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        files[entry.path().filename().string()] = ReadBytes(entry.path());
    }
    return files;
}

// Drives the convert, export and import subcommands against files made in temporary directories
// and compares exit status, messages and output bytes with values computed in the tests. Bytes
// from MakeIcon, BaxBytes, IconFile or WritePng go to disk, RunTool takes the argument list, and
// the result is read back and decoded by IconColours, MaskOf or ReadPng. Two tests also run the
// browser through RunProgram and compare its files or screen with the tools' output. Relative
// names are used throughout, so the TempDir has to be declared before anything is written. Two
// tests fork, one to change privileges and one to be killed by a signal.
fs::path SamplesDir() {
    return fs::path(ICONDECK_SOURCE_DIR) / "samples";
}

// The extension is compared with case, so only names ending in .ICO count. A directory iterator
// gives entries in no particular order, and the sort makes the list the same on each run.
std::vector<std::string> SampleNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SamplesDir())) {
        if (entry.path().extension() == ".ICO") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---- convert ----

// B on every cell of every page of the samples, in a scripted browser run,
// writes the same bytes as convert on the same icons.
TEST(ConvertCommand, WritesWhatTheBrowsersConversionWritesForEverySample) {
    const std::vector<std::string> names = SampleNames();
    // With 80 cells to a page, more than 80 samples are needed for the script below to reach
    // PageDown at all.
    ASSERT_GT(names.size(), 80u) << "the samples fill more than one page";
    std::vector<FixtureFile> fixtures;
    for (const std::string& name : names)
        fixtures.push_back({name, ReadBytes(SamplesDir() / name)});

    TempDir browser_dir(false);
    const std::size_t count = names.size();
    const Outcome browser = RunProgram(browser_dir.Path().string(), fixtures, [count] {
        for (std::size_t page_start = 0; page_start < count; page_start += 80) {
            // The last page may be part full: with 100 samples the pages hold 80 and 20, and the
            // second pass converts cells 1 to 20. Cell numbers start again at 1 on each page.
            const std::size_t on_page = std::min<std::size_t>(80, count - page_start);
            for (std::size_t n = 1; n <= on_page; ++n) Convert(std::to_string(n));
            if (on_page == 80) PageDown();
        }
        Esc();
    });
    // A skipped browser run fails the test here, because without its files there is nothing to
    // compare the tool's output with.
    ASSERT_FALSE(browser.skipped) << browser.failure;
    ASSERT_EQ(browser.status, 0) << browser.failure;

    TempDir tool_dir;
    std::vector<std::string> args = {"convert"};
    for (const std::string& name : names) {
        // The tool works on copies, since convert without -o writes its .BAX next to the icon and
        // would otherwise fill the samples directory.
        fs::copy_file(SamplesDir() / name, tool_dir.Path() / name);
        args.push_back(name);
    }
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string bax = name.substr(0, name.find('.')) + ".BAX";
        // Checked first so that a file the browser did not write fails with its name in the trace,
        // before at() throws for the missing key.
        ASSERT_TRUE(browser.Has(bax));
        EXPECT_EQ(tool_dir.Read(bax), browser.files.at(bax));
    }
}

TEST(ConvertCommand, NamesTheFileAsTheBrowserShowsIt) {
    TempDir dir;
    fs::create_directory("out");
    dir.Write("duck.ico", MakeIcon(1));
    // Two extensions do not fit an eight-three name, so this icon goes by its short alias
    // FOLDER~1, and the output takes its base from that alias. A plain lower-case name such as
    // duck.ico is only put in capitals.
    dir.Write("folder.ico.ico", MakeIcon(2));
    const ToolRun run = RunTool({"convert", "-o", "out", "duck.ico", "folder.ico.ico"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes("out/DUCK.BAX").size(), 671u);
    EXPECT_EQ(ReadBytes("out/FOLDER~1.BAX").size(), 671u);
    // Without -o the .BAX lands beside its icon, whatever the current directory.
    fs::create_directory("deck");
    dir.Write("deck/SUB.ICO", MakeIcon(3));
    // The icon is named by its full path from a different current directory, so an output placed
    // in the current directory would miss deck/SUB.BAX below.
    EXPECT_EQ(RunTool({"convert", (dir.Path() / "deck/SUB.ICO").string()}).status, 0);
    EXPECT_TRUE(fs::exists("deck/SUB.BAX"));
}

// Each bad file is reported on its own line and the rest are still done.
TEST(ConvertCommand, ReportsEachFileItCannotConvertAndGoesOn) {
    TempDir dir;
    // One byte short of the 766 a whole icon has, the nearest wrong size from below.
    dir.Write("SHORT.ICO", std::vector<std::uint8_t>(765, 0));
    fs::create_directory("FOLDER.ICO");
    dir.Write("GOOD.ICO", MakeIcon(4));
    const ToolRun run = RunTool({"convert", "SHORT.ICO", "FOLDER.ICO", "MISSING.ICO", "GOOD.ICO"});
    // One failed input is enough for status 1, even though GOOD.ICO was converted. Messages come
    // in argument order, with the tally last.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "icondeck: SHORT.ICO: not a file the deck shows: 765 bytes (766 or 671 expected)\n"
              "icondeck: FOLDER.ICO: Is a directory\n"
              "icondeck: MISSING.ICO: No such file or directory\n"
              "convert: 1 written, 3 failed\n");
    EXPECT_TRUE(dir.Exists("GOOD.BAX"));
    EXPECT_FALSE(dir.Exists("SHORT.BAX"));
}

// convert makes .BAX files of icons: a .BAX given to it is refused with its
// reason and left as it is, whether named or read from standard input.
TEST(ConvertCommand, RefusesABaxFile) {
    TempDir dir;
    const auto bax = BaxBytes(IconColours(MakeIcon(13)));
    dir.Write("WHOLE.BAX", bax);
    dir.Write("ICON.ICO", MakeIcon(13));
    const ToolRun run = RunTool({"convert", "WHOLE.BAX", "ICON.ICO"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "icondeck: WHOLE.BAX: a .BAX file; convert takes icons (FILE.ICO) only\n"
              "convert: 1 written, 1 failed\n");
    EXPECT_EQ(dir.Read("WHOLE.BAX"), bax);
    EXPECT_TRUE(dir.Exists("ICON.BAX"));
    // Here the icon comes from standard input and -o - sends the result to standard output. With a
    // single input the failure line stands alone: the tally appears only in the runs of several
    // files.
    const ToolRun piped = RunTool({"convert", "-o", "-", "-"}, bax);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "icondeck: -: a .BAX file; convert takes icons (FILE.ICO) only\n");
    EXPECT_EQ(piped.out, "");
}

// A directory the program may not write into: the run is done in a child
// that has dropped every privilege (a user namespace of its own), so that
// the permission bits count even when the tests run as root.
TEST(ConvertCommand, ReportsAnOutputDirectoryItMayNotWriteInto) {
    TempDir dir;
    // The directory and the icon get read access for others too, so that the child can still reach
    // its input after giving up root, and the refusal can only come from the output directory.
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_read |
                                    fs::perms::others_exec | fs::perms::group_read |
                                    fs::perms::group_exec);
    dir.Write("DUCK.ICO", MakeIcon(6));
    fs::permissions("DUCK.ICO", fs::perms::others_read, fs::perm_options::add);
    fs::create_directory("locked");
    // No class of user has the write bit, so creating a file is refused whether the child counts
    // as owner or as other.
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    int pipe_fds[2];
    // The report travels through a pipe because an expectation failing in the child would only be
    // recorded in the child's copy of the test state.
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        // Root passes over permission bits. In a new user namespace with no ids mapped, the child
        // keeps no such power over files owned outside it. An ordinary user is already bound by
        // the bits and skips this step. Status 100 tells the parent that the namespace could not
        // be had.
        if (geteuid() == 0 && unshare(CLONE_NEWUSER) != 0) _exit(100);
        const ToolRun run = RunTool({"convert", "-o", "locked", "DUCK.ICO"});
        const std::string report = std::to_string(run.status) + "|" + run.err;
        [[maybe_unused]] const ssize_t n = write(pipe_fds[1], report.data(), report.size());
        // _exit ends the child without running destructors or the rest of the test program, and
        // without flushing stdio buffers copied from the parent.
        _exit(0);
    }
    // The parent has to close its own copy of the write end, or the read loop below would never
    // see end of file.
    close(pipe_fds[1]);
    std::string report;
    char chunk[512];
    // Reads until end of file, which comes when the child has ended, so waitpid afterwards has
    // nothing to wait long for.
    for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, n);
    close(pipe_fds[0]);
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 100) {
        GTEST_SKIP() << "no user namespace to drop root's privileges in";
    }
    EXPECT_EQ(report, "1|icondeck: DUCK.ICO: locked/DUCK.BAX: Permission denied\n");
    // Checks that no partial or temporary file was left there either.
    EXPECT_TRUE(fs::is_empty("locked"));
}

// ---- usage ----

TEST(Subcommands, UsageErrorsEndWithStatus2AndAPointerToHelp) {
    TempDir dir;
    dir.Write("DUCK.ICO", MakeIcon(7));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"convert"}, "icondeck convert: no icon given\nTry 'icondeck convert --help'.\n"},
        {{"export", "--bogus", "DUCK.ICO"},
         "icondeck export: unknown option '--bogus'\nTry 'icondeck export --help'.\n"},
        {{"export", "--scale", "0", "DUCK.ICO"},
         "icondeck export: scale '0' is not a whole number from 1 to 16\n"
         "Try 'icondeck export --help'.\n"},
        {{"export", "--scale", "17", "DUCK.ICO"},
         "icondeck export: scale '17' is not a whole number from 1 to 16\n"
         "Try 'icondeck export --help'.\n"},
        {{"export", "--scale=2x", "DUCK.ICO"},
         "icondeck export: scale '2x' is not a whole number from 1 to 16\n"
         "Try 'icondeck export --help'.\n"},
        {{"import", "-o"},
         "icondeck import: option '-o' needs a value\n"
         "Try 'icondeck import --help'.\n"},
        {{"import", "-o", "no/where", "DUCK.ICO"},
         "icondeck: no/where: No such file or directory\n"},
        {{"convert", "-o", "DUCK.ICO", "DUCK.ICO"}, "icondeck: DUCK.ICO: Not a directory\n"},
        {{"import", "-j", "0", "DUCK.ICO"},
         "icondeck import: jobs '0' is not a whole number from 1 to 256\n"
         "Try 'icondeck import --help'.\n"},
        {{"import", "--jobs=many", "DUCK.ICO"},
         "icondeck import: jobs 'many' is not a whole number from 1 to 256\n"
         "Try 'icondeck import --help'.\n"},
        {{"import", "--dither", "ordered", "DUCK.ICO"},
         "icondeck import: dither 'ordered' is not one of none, diffusion, auto\n"
         "Try 'icondeck import --help'.\n"},
        {{"convert", "-j", "2", "DUCK.ICO"},
         "icondeck convert: unknown option '-j'\nTry 'icondeck convert --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(dir.Exists("DUCK.png"));
    EXPECT_FALSE(dir.Exists("DUCK.BAX"));
    for (const char* name : {"convert", "export", "import"}) {
        const ToolRun help = RunTool({name, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find(std::string("Usage: icondeck ") + name), std::string::npos);
    }
    EXPECT_FALSE(IsSubcommandName("deck"));
}

// ---- export ----

std::vector<Rgb> DisplayLevels() {
    std::vector<Rgb> levels;
    for (const PaletteEntry& e : kPalette) {
        levels.push_back({static_cast<std::uint8_t>(e.red << 2 | e.red >> 4),
                          static_cast<std::uint8_t>(e.green << 2 | e.green >> 4),
                          static_cast<std::uint8_t>(e.blue << 2 | e.blue >> 4)});
    }
    return levels;
}

void ExpectPalette(const Png& png) {
    const auto levels = DisplayLevels();
    // A longer palette is accepted, but a shorter one stops here before the loop could index past
    // its end. The ASSERT returns from this helper only; the calling test goes on.
    ASSERT_GE(png.palette.size(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(png.palette[i].red, levels[i].red) << i;
        EXPECT_EQ(png.palette[i].green, levels[i].green) << i;
        EXPECT_EQ(png.palette[i].blue, levels[i].blue) << i;
    }
}

TEST(ExportCommand, AnIconsPngHoldsItsCellInTheDisplaysColours) {
    TempDir dir;
    const auto icon = MakeIcon(8);
    dir.Write("MIXED.ICO", icon);
    ASSERT_EQ(RunTool({"export", "MIXED.ICO"}).status, 0);
    const Png png = ReadPng("MIXED.png");
    EXPECT_EQ(png.width, 32);
    EXPECT_EQ(png.height, 32);
    ExpectPalette(png);
    // Compares palette indices rather than RGB values, so the PNG must keep the deck's colour
    // numbers and not just look the same.
    EXPECT_EQ(png.indices, IconColours(icon));
}

TEST(ExportCommand, ScaleEnlargesEveryPixelToASquare) {
    TempDir dir;
    const auto icon = MakeIcon(9);
    dir.Write("MIXED.ICO", icon);
    ASSERT_EQ(RunTool({"export", "--scale", "3", "MIXED.ICO"}).status, 0);
    const Png png = ReadPng("MIXED.png");
    ASSERT_EQ(png.width, 96);
    ASSERT_EQ(png.height, 96);
    const auto colours = IconColours(icon);
    // Mismatches are counted so that a wrong scale gives one failure and not up to 9216 of them.
    int wrong = 0;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            // Integer division maps each 3 x 3 square to one source pixel: x = 95, y = 95 comes
            // from column 31, row 31, which is entry 1023.
            if (png.indices[static_cast<std::size_t>(y * 96 + x)] !=
                colours[(y / 3) * 32 + x / 3]) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

std::vector<std::uint8_t> WithLengthWord(std::vector<std::uint8_t> bax, std::uint16_t length) {
    // Stores the length low byte first and changes nothing else. The vector is taken by value, so
    // the caller's bytes stay as they were, and the file keeps its full size whatever the word
    // claims. For 132 the two bytes are 0x84 and 0.
    bax[5] = static_cast<std::uint8_t>(length);
    bax[6] = static_cast<std::uint8_t>(length >> 8);
    return bax;
}

// A .BAX is painted as the .BAX view puts it: its block at its own size,
// rows the length word leaves out as zero; what the view refuses is refused,
// the reason in words.
TEST(ExportCommand, ABaxFileGivesItsBlockAsTheBaxViewPutsIt) {
    TempDir dir;
    const auto colours = IconColours(MakeIcon(10));
    const auto bax = BaxBytes(colours);
    // Eight block rows of 16 bytes after the two size words.
    constexpr std::uint16_t kEightRows = 4 + 8 * 16;
    dir.Write("WHOLE.BAX", bax);
    dir.Write("SHORT.BAX", WithLengthWord(bax, kEightRows));
    dir.Write("NOSIZE.BAX", WithLengthWord(bax, 2));
    auto unsigned_bax = bax;
    unsigned_bax[0] = 0;
    dir.Write("ICON.BAX", unsigned_bax);
    auto narrow = bax;
    narrow[7] = 8;  // an 8 x 32 block
    dir.Write("NARROW.BAX", narrow);

    const ToolRun run =
        RunTool({"export", "WHOLE.BAX", "SHORT.BAX", "NOSIZE.BAX", "ICON.BAX", "NARROW.BAX"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "icondeck: NOSIZE.BAX: an empty block (32 x 0)\n"
              "icondeck: ICON.BAX: not a .BAX file: it does not start with 0xFD\n"
              "export: 3 written, 2 failed\n");
    EXPECT_EQ(ReadPng("WHOLE.png").indices, colours);

    auto short_colours = colours;
    std::fill(short_colours.begin() + 8 * 32, short_colours.end(), 0);
    EXPECT_EQ(ReadPng("SHORT.png").indices, short_colours);

    const Png narrow_png = ReadPng("NARROW.png");
    ASSERT_EQ(narrow_png.width, 8);
    ASSERT_EQ(narrow_png.height, 32);
    EXPECT_EQ(narrow_png.indices, BaxBlockColours(narrow, 8));
    EXPECT_FALSE(dir.Exists("NOSIZE.png"));
    EXPECT_FALSE(dir.Exists("ICON.png"));
}

// The inotify instances open in this process.
int InotifyInstances() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify") ++count;
    }
    return count;
}

// A tool given one file ends a moment after its few looks at the directory:
// it sets up no watch there, which the system would have to take down at its
// exit. A batch, which looks again and again, watches the directories it
// writes into.
TEST(ExportCommand, OneFileSetsUpNoDirectoryWatchAndABatchDoes) {
    TempDir dir;
    dir.Write("ONE.ICO", MakeIcon(3));
    dir.Write("TWO.ICO", MakeIcon(4));
    fs::create_directory("pictures");
    // In a child, which starts with none of this process's watches: the
    // figures come back in its exit status, 7 for a run that failed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int one = RunTool({"export", "ONE.ICO"}).status == 0 ? InotifyInstances() : 7;
        const int batch = RunTool({"export", "-o", "pictures", "ONE.ICO", "TWO.ICO"}).status == 0
                              ? InotifyInstances()
                              : 7;
        _exit(std::min(one, 7) << 3 | std::min(batch, 7));
    }
    int wait_status = 0;
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status) >> 3, 0) << "inotify instances after one file";
    EXPECT_EQ(WEXITSTATUS(wait_status) & 7, 1) << "inotify instances after a batch";
    EXPECT_EQ(ReadPng("ONE.png").indices, IconColours(MakeIcon(3)));
    EXPECT_EQ(ReadPng("pictures/TWO.png").indices, IconColours(MakeIcon(4)));
}

// ---- import ----

struct Rgba {
    // Eight-bit levels with alpha kept separate, not multiplied into the colours: 0 is fully
    // transparent and 255 is opaque.
    std::uint8_t r, g, b, a;
};

// Writes a PNG of width x height pixels coloured by pixel(x, y).
template <typename PixelOf>
void WritePng(const fs::path& path, int width, int height, PixelOf pixel) {
    // Pixels are collected row by row from the top with no padding, four bytes each, which is the
    // layout a row stride of 0 stands for in the write call.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba c = pixel(x, y);
            rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        }
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    // The first 0 says the samples are 8-bit already, the second that rows are packed without
    // gaps. ASSERT needs a function returning void, and on failure it leaves only this helper, so
    // a test goes on without its picture.
    ASSERT_NE(png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr), 0)
        << png.message;
}

std::vector<std::uint8_t> PngBytes(int width, int height, Rgba colour) {
    // The PNG passes through a scratch directory because WritePng writes to a path. It is
    // addressed by its full path, so the caller's relative names are not involved.
    TempDir scratch(false);
    WritePng(scratch.Path() / "p.png", width, height, [&](int, int) { return colour; });
    return ReadBytes(scratch.Path() / "p.png");
}

Rgba Shown(int display_colour, std::uint8_t alpha = 255) {
    const auto levels = DisplayLevels();
    const Rgb& c = levels[static_cast<std::size_t>(display_colour)];
    return {c.red, c.green, c.blue, alpha};
}

// The mask bits of an icon file, top row first: true is transparent.
std::vector<bool> MaskOf(const std::vector<std::uint8_t>& ico) {
    std::vector<bool> mask(32 * 32);
    for (int i = 0; i < 32; ++i) {
        for (int x = 0; x < 32; ++x) {
            // The mask follows 22 bytes of directory, 40 of header, 64 of palette and 512 of
            // pixels, hence offset 638. Rows are stored bottom first, 4 bytes each, so file row 0
            // becomes picture row 31. For x = 10 the bit is 0x20 of the row's second byte. The
            // last byte read is 638 + 124 + 3 = 765.
            mask[static_cast<std::size_t>((31 - i) * 32 + x)] =
                (ico[638 + 4 * i + x / 8] & (0x80 >> (x % 8))) != 0;
        }
    }
    return mask;
}

// The fixed parts of a standard 766-byte icon that any reader checks.
void ExpectStandardIcon(const std::vector<std::uint8_t>& ico) {
    // Has to come before the slices below, which would run past the end of a shorter file.
    ASSERT_EQ(ico.size(), 766u);
    // Six bytes of file header, the 16-byte directory entry and the start of the bitmap header. In
    // the entry 0xE8, 2 is 744, the 766 bytes less the 22 before the bitmap, and 22 is where the
    // bitmap begins. The bitmap's height reads 64 because it counts the colour rows and the mask
    // rows together.
    const std::vector<std::uint8_t> head(ico.begin(), ico.begin() + 38);
    const std::vector<std::uint8_t> expected = {0,  0,    1, 0, 1,  0,  32, 32, 16, 0,  1, 0, 4,
                                                0,  0xE8, 2, 0, 0,  22, 0,  0,  0,  40, 0, 0, 0,
                                                32, 0,    0, 0, 64, 0,  0,  0,  1,  0,  4, 0};
    EXPECT_EQ(head, expected);
    // Each palette entry is the colour the deck paints its index in, stored
    // blue, green, red, 0: index 3 brown, 7 the display's light grey, 9
    // light red, 12 light blue.
    const std::vector<std::uint8_t> palette(ico.begin() + 62, ico.begin() + 126);
    const std::vector<std::uint8_t> expected_palette = {
        0x00, 0x00, 0x00, 0, 0x00, 0x00, 0xAA, 0, 0x00, 0xAA, 0x00, 0, 0x00, 0x55, 0xAA, 0,
        0xAA, 0x00, 0x00, 0, 0xAA, 0x00, 0xAA, 0, 0xAA, 0xAA, 0x00, 0, 0xAA, 0xAA, 0xAA, 0,
        0x55, 0x55, 0x55, 0, 0x55, 0x55, 0xFF, 0, 0x55, 0xFF, 0x55, 0, 0x55, 0xFF, 0xFF, 0,
        0xFF, 0x55, 0x55, 0, 0xFF, 0x55, 0xFF, 0, 0xFF, 0xFF, 0x55, 0, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(palette, expected_palette);
}

TEST(ImportCommand, SolidColoursOfTheDisplayComeBackExactly) {
    TempDir dir;
    std::vector<std::string> args = {"import"};
    for (int colour = 0; colour < 16; ++colour) {
        const std::string name = "solid" + std::to_string(colour) + ".png";
        // A 40-pixel side does not divide evenly into 32, so the picture is really resampled, and
        // a solid colour must come through that without a shift or a dithered pixel.
        WritePng(dir.Path() / name, 40, 40, [&](int, int) { return Shown(colour); });
        args.push_back(name);
    }
    const ToolRun run = RunTool(args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (int colour = 0; colour < 16; ++colour) {
        SCOPED_TRACE(colour);
        const auto ico = dir.Read("SOLID" + std::to_string(colour) + ".ICO");
        ExpectStandardIcon(ico);
        EXPECT_EQ(IconColours(ico),
                  std::vector<std::uint8_t>(1024, static_cast<std::uint8_t>(colour)));
        // An opaque picture may have no transparent pixel. That matters most for colour 7, which
        // looks just like the grid's grey and must still be painted.
        EXPECT_EQ(MaskOf(ico), std::vector<bool>(1024, false));
    }
}

// The linear light of an 8-bit sRGB level.
double LinearOf(std::uint8_t level) {
    const double c = level / 255.0;
    // The standard sRGB curve: levels up to 10 fall on the straight part, the others on the power
    // curve. Level 170 gives about 0.402 and level 85 about 0.091, so half the level is far less
    // than half the light.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The mean linear light of the green channel over an icon's colours as the
// deck shows them.
double MeanGreenShown(const std::vector<std::uint8_t>& colours) {
    double sum = 0;
    // One channel is enough for the picture this is used on, since black and the greys have equal
    // red, green and blue.
    for (std::uint8_t c : colours) sum += LinearOf(Shown(c).g);
    // The vector must not be empty, as the division would then give no number; an icon supplies
    // 1024 colours.
    return sum / static_cast<double>(colours.size());
}

// Semi-transparent parts show as the picture over the grid's grey: painted,
// not masked, in the tone of the composite. Only what shows as the grey
// itself is transparent: nothing at all, or too faint to change a level.
TEST(ImportCommand, SemiTransparentPartsShowOverTheGridsGrey) {
    TempDir dir;
    // A disc of radius 12 pixels of the icon, light red, on nothing, at 4x.
    WritePng("disc.png", 128, 128, [](int x, int y) {
        const double dx = x + 0.5 - 64, dy = y + 0.5 - 64;
        return std::sqrt(dx * dx + dy * dy) < 48 ? Shown(12) : Rgba{0, 0, 0, 0};
    });
    WritePng("shadow.png", 32, 32, [](int, int) { return Rgba{0, 0, 0, 102}; });  // 40 %
    WritePng("faint.png", 32, 32, [](int, int) { return Rgba{0, 0, 0, 1}; });
    WritePng("grey.png", 32, 32, [](int, int) { return Shown(7, 128); });
    ASSERT_EQ(RunTool({"import", "disc.png", "faint.png", "grey.png"}).status, 0);
    ASSERT_EQ(RunTool({"import", "--dither", "diffusion", "shadow.png"}).status, 0);

    const auto disc = dir.Read("DISC.ICO");
    const auto mask = MaskOf(disc);
    const auto colours = IconColours(disc);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double r = std::hypot(x + 0.5 - 16, y + 0.5 - 16);
            const std::size_t p = static_cast<std::size_t>(y * 32 + x);
            if (r < 11) {
                EXPECT_FALSE(mask[p]) << x << "," << y;
                EXPECT_EQ(colours[p], 12) << x << "," << y;
            } else if (r > 13) {
                EXPECT_TRUE(mask[p]) << x << "," << y;
                EXPECT_EQ(colours[p], 7) << x << "," << y;
            }
        }
    }
    // 40 % black over the grey is 60 % of the grey's light: a darker grey,
    // dithered from the greys and black (by diffusion), painted everywhere.
    const auto shadow = dir.Read("SHADOW.ICO");
    EXPECT_EQ(MaskOf(shadow), std::vector<bool>(1024, false));
    const auto shadow_colours = IconColours(shadow);
    for (std::uint8_t c : shadow_colours) EXPECT_TRUE(c == 0 || c == 7 || c == 8) << int{c};
    const double target = (1 - 102 / 255.0) * LinearOf(Shown(7).g);
    EXPECT_NEAR(MeanGreenShown(shadow_colours), target, 0.01);
    for (const char* name : {"FAINT.ICO", "GREY.ICO"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MaskOf(dir.Read(name)), std::vector<bool>(1024, true));
        EXPECT_EQ(IconColours(dir.Read(name)), std::vector<std::uint8_t>(1024, 7));
    }
}

// An .ico of several sizes, PNG-compressed entries among them.
std::vector<std::uint8_t> IconFile(
    const std::vector<std::pair<int, std::vector<std::uint8_t>>>& entries) {
    // The count is stored in one byte with a zero above it, so fewer than 256 entries are
    // supported.
    std::vector<std::uint8_t> file = {0, 0, 1, 0, static_cast<std::uint8_t>(entries.size()), 0};
    // The data starts after the 6-byte header and one 16-byte directory entry per picture: with
    // three pictures the first begins at byte 54.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const auto& [side, data] : entries) {
        // A side of 256 does not fit the byte, and the icon format stores it as 0.
        const auto size_byte = static_cast<std::uint8_t>(side >= 256 ? 0 : side);
        const std::uint8_t entry[16] = {size_byte,
                                        size_byte,
                                        0,
                                        0,
                                        1,
                                        0,
                                        32,
                                        0,
                                        static_cast<std::uint8_t>(data.size()),
                                        static_cast<std::uint8_t>(data.size() >> 8),
                                        static_cast<std::uint8_t>(data.size() >> 16),
                                        0,
                                        static_cast<std::uint8_t>(offset),
                                        static_cast<std::uint8_t>(offset >> 8),
                                        static_cast<std::uint8_t>(offset >> 16),
                                        0};
        file.insert(file.end(), std::begin(entry), std::end(entry));
        // Each offset is the sum of the sizes before it, so the loop below must append the data in
        // the same order and with nothing in between.
        offset += static_cast<std::uint32_t>(data.size());
    }
    for (const auto& entry : entries)
        file.insert(file.end(), entry.second.begin(), entry.second.end());
    return file;
}

// A 32-bit BMP entry of a solid colour: header, rows bottom first, mask.
std::vector<std::uint8_t> BitmapEntry(int side, Rgba c) {
    std::vector<std::uint8_t> e(40, 0);
    e[0] = 40;
    // Only the low byte of width and height is set, and the height is doubled to take in the mask
    // rows. The side therefore has to stay below 128; for 32 the height byte is 64.
    e[4] = static_cast<std::uint8_t>(side);
    e[8] = static_cast<std::uint8_t>(2 * side);
    e[12] = 1;
    e[14] = 32;
    for (int i = 0; i < side * side; ++i) {
        // Stored blue first. Rows need no reversing, since all pixels are the same.
        e.insert(e.end(), {c.b, c.g, c.r, c.a});
    }
    e.insert(e.end(), static_cast<std::size_t>(side * side / 8), 0);
    return e;
}

TEST(ImportCommand, ReadsSvgAndPicksTheIconEntryNearest32FromAbove) {
    TempDir dir;
    // The colour edge at x = 32 of 64 falls exactly between icon columns 15 and 16, so no pixel
    // should hold a blend. The two fills are the display's colours 4 and 1.
    dir.Write("halves.svg",
              "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
              "<rect x='0' y='0' width='32' height='64' fill='#AA0000'/>"
              "<rect x='32' y='0' width='32' height='64' fill='#0000AA'/></svg>");
    // Each entry of a file has its own colour, so the colour that comes out tells which entry was
    // read. Here 48 is the smallest side that is at least 32, and colour 4 is expected.
    dir.Write("sizes.ico", IconFile({{16, PngBytes(16, 16, Shown(2))},
                                     {48, PngBytes(48, 48, Shown(4))},
                                     {256, PngBytes(256, 256, Shown(1))}}));
    // The exact size is listed second and as a plain bitmap, so taking the first entry, the
    // largest or only PNG entries would give the wrong colour.
    dir.Write("bitmap.ico",
              IconFile({{256, PngBytes(256, 256, Shown(1))}, {32, BitmapEntry(32, Shown(14))}}));
    dir.Write("small.ico",
              IconFile({{16, BitmapEntry(16, Shown(2))}, {24, PngBytes(24, 24, Shown(5))}}));
    fs::create_directory("out");
    const ToolRun run =
        RunTool({"import", "-o", "out", "halves.svg", "sizes.ico", "bitmap.ico", "small.ico"});
    ASSERT_EQ(run.status, 0) << run.err;

    const auto halves = IconColours(dir.Read("out/HALVES.ICO"));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            EXPECT_EQ(halves[static_cast<std::size_t>(y * 32 + x)], x < 16 ? 4 : 1)
                << x << "," << y;
        }
    }
    EXPECT_EQ(IconColours(dir.Read("out/SIZES.ICO")), std::vector<std::uint8_t>(1024, 4));
    EXPECT_EQ(IconColours(dir.Read("out/BITMAP.ICO")), std::vector<std::uint8_t>(1024, 14));
    // None as large: the largest.
    EXPECT_EQ(IconColours(dir.Read("out/SMALL.ICO")), std::vector<std::uint8_t>(1024, 5));
}

// The longer side becomes 32 pixels, the shorter one at least 1, centred.
TEST(ImportCommand, ExtremeSizesFitTheSquare) {
    TempDir dir;
    // A single pixel is enlarged to fill the whole square, with no transparent border.
    WritePng("dot.png", 1, 1, [](int, int) { return Shown(13); });
    WritePng("strip.png", 1000, 10, [](int, int) { return Shown(10); });
    WritePng("tall.png", 16, 32, [](int, int) { return Shown(9); });
    ASSERT_EQ(RunTool({"import", "dot.png", "strip.png", "tall.png"}).status, 0);
    EXPECT_EQ(IconColours(dir.Read("DOT.ICO")), std::vector<std::uint8_t>(1024, 13));
    const auto strip_mask = MaskOf(dir.Read("STRIP.ICO"));
    const auto strip = IconColours(dir.Read("STRIP.ICO"));
    const auto tall_mask = MaskOf(dir.Read("TALL.ICO"));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::size_t p = static_cast<std::size_t>(y * 32 + x);
            // 1000 x 10 shrinks to 32 x 0.32, and the height is raised to 1. Centring leaves 31
            // rows, and halving that rounds down to 15, so the strip lies in row 15.
            EXPECT_EQ(strip_mask[p], y != 15) << x << "," << y;
            EXPECT_EQ(strip[p], y == 15 ? 10 : 7) << x << "," << y;
            // 16 x 32 already has the right height and is not widened; (32 - 16) / 2 = 8 puts it
            // in columns 8 to 23.
            EXPECT_EQ(tall_mask[p], x < 8 || x >= 24) << x << "," << y;
        }
    }
}

TEST(ImportCommand, NamesAreEightThreeDosNames) {
    struct Case {
        const char* source;
        const char* base;
    };
    const Case cases[] = {
        {"duck.png", "DUCK"},
        {"go-next.png", "GO-NEXT"},
        {"a+b,c.png", "A_B_C"},
        {".hidden", "_HIDDEN"},
        {"noext", "NOEXT"},
        // Longer names keep a letter of each word, the rest for the last.
        {"dir/Trash-Full.svg", "TRASFULL"},
        {"my icon.final.gif", "MICFINAL"},
        {"caf\xC3\xA9 au lait.bmp", "CAAULAIT"},
        {"media-playback-start.png", "MPLSTART"},
        {"media-playback-stop.png", "MPLASTOP"},
        {"x-office-spreadsheet.png", "OSPREADS"},
        {"document-open-symbolic.symbolic.png", "DOCUOPEN"},
        {"application-vnd.oasis.opendocument.text.svg", "OOPETEXT"},
        {"application-x-executable.png", "EXECUTAB"},
        {"a-b-c-d-e-f-g-h-i-j.png", "ABCDEFGH"},
    };
    for (const Case& c : cases) EXPECT_EQ(subcommand::DosBaseName(c.source), c.base) << c.source;
}

// An output from before the run is replaced whole, as Make expects of a
// rebuild; -n keeps it, silently unless -v, and is no failure. A link is
// never written through, whichever is asked.
TEST(ImportCommand, ReplacesAnExistingIconUnlessToldNotToAndNeverWritesThroughALink) {
    TempDir dir;
    WritePng("duck.png", 8, 8, [](int, int) { return Shown(14); });
    WritePng("swan.png", 8, 8, [](int, int) { return Shown(15); });
    const std::vector<std::uint8_t> old_icon = MakeIcon(12);
    dir.Write("duck.ico", old_icon);  // the DUCK.ICO the file services see
    // ... which an earlier import made of duck.png, as its record says.
    dir.Write("icondeck-sources.txt",
              "# icondeck import: each icon's name and the picture it was made from\n"
              "DUCK.ICO\t" +
                  (fs::current_path() / "duck.png").string() + "\n");
    dir.Write("target", std::string_view("precious"));
    fs::create_symlink("target", "SWAN.ICO");
    const std::string swan_elsewhere =
        "icondeck: swan.png: named SWAN~1.ICO (SWAN.ICO is taken by another file)\n";

    for (const char* keep : {"-n", "--no-clobber"}) {
        SCOPED_TRACE(keep);
        const ToolRun kept = RunTool({"import", keep, "duck.png", "swan.png"});
        EXPECT_EQ(kept.status, 0) << kept.err;
        EXPECT_EQ(kept.err, swan_elsewhere);
        EXPECT_EQ(kept.out, "");
        EXPECT_EQ(dir.Read("duck.ico"), old_icon);
    }
    const ToolRun told = RunTool({"import", "-n", "-v", "duck.png"});
    EXPECT_EQ(told.status, 0);
    EXPECT_EQ(told.out, "duck.png: duck.ico exists; kept\n");
    EXPECT_EQ(dir.Read("duck.ico"), old_icon);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import", "duck.png", "swan.png"},
          std::vector<std::string>{"import", "--force", "duck.png", "swan.png"},
          std::vector<std::string>{"import", "-n", "-f", "duck.png", "swan.png"}}) {
        SCOPED_TRACE(args[1]);
        dir.Write("duck.ico", old_icon);
        const ToolRun replaced = RunTool(args);
        EXPECT_EQ(replaced.status, 0);
        EXPECT_EQ(replaced.err, swan_elsewhere);
        EXPECT_TRUE(fs::is_symlink("SWAN.ICO"));
        // The existing file is the one replaced: no second name differing in case.
        EXPECT_EQ(IconColours(dir.Read("duck.ico")), std::vector<std::uint8_t>(1024, 14));
        EXPECT_FALSE(dir.Exists("DUCK.ICO"));
        EXPECT_EQ(ReadText("target"), "precious");
    }
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(".")) {
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

// A folder that may be read but not searched (r-- for the user): no name in
// it can be looked at, so none can be told free. Each tool fails each file
// with the folder's error instead of trying names without end. The run is
// done as an ordinary user in a forked child, so that the permission bits
// count when the tests run as root, and is given a bounded time.
TEST(Subcommands, AFolderThatCannotBeSearchedFailsEachFileAndEnds) {
    constexpr uid_t kNobody = 65534;
    constexpr int kSkipped = 100;
    constexpr int kMostMilliseconds = 30000;
    TempDir dir;
    WritePng("duck.png", 8, 8, [](int, int) { return Shown(14); });
    dir.Write("DUCK.ICO", MakeIcon(6));
    fs::create_directory("peek");
    const fs::perms readable =
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms searchable =
        readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(dir.Path(), searchable | fs::perms::owner_write);
    fs::permissions("duck.png", readable);
    fs::permissions("DUCK.ICO", readable);
    fs::permissions("peek", readable | fs::perms::owner_write);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"import", "-o", "peek", "duck.png"},
         "icondeck: duck.png: peek/DUCK.ICO: Permission denied\n"},
        {{"import", "-n", "-j", "1", "-o", "peek", "duck.png", "duck.png"},
         "icondeck: duck.png: peek/DUCK.ICO: Permission denied\n"
         "icondeck: duck.png: peek/DUCK.ICO: Permission denied\n"
         "import: 0 written, 2 failed\n"},
        {{"convert", "-o", "peek", "DUCK.ICO"},
         "icondeck: DUCK.ICO: peek/DUCK.BAX: Permission denied\n"},
        {{"export", "-o", "peek", "DUCK.ICO"},
         "icondeck: DUCK.ICO: peek/DUCK.png: Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe_fds[0]);
            if (geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                 setresuid(kNobody, kNobody, kNobody) != 0)) {
                _exit(kSkipped);
            }
            const ToolRun run = RunTool(c.args);
            const std::string report = std::to_string(run.status) + "|" + run.err;
            [[maybe_unused]] const ssize_t n = write(pipe_fds[1], report.data(), report.size());
            _exit(0);
        }
        close(pipe_fds[1]);
        std::string report;
        bool ended = false;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kMostMilliseconds);
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd readable_end{pipe_fds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&readable_end, 1, static_cast<int>(left.count())) == 0) {
                break;
            }
            char chunk[512];
            const ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended = true;
                break;
            }
            report.append(chunk, static_cast<std::size_t>(n));
        }
        close(pipe_fds[0]);
        if (!ended) kill(child, SIGKILL);
        int wait_status = 0;
        waitpid(child, &wait_status, 0);
        if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == kSkipped) {
            fs::permissions("peek", fs::perms::owner_all);
            GTEST_SKIP() << "cannot become another user";
        }
        ASSERT_TRUE(ended) << "still running after " << kMostMilliseconds << " ms";
        EXPECT_EQ(report, "1|" + c.err);
    }
    fs::permissions("peek", fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty("peek"));
}

TEST(ImportCommand, ReportsWhatItCannotReadAndGoesOn) {
    TempDir dir;
    // Starts with a valid PNG signature, so the file passes for a PNG and fails in decoding. The
    // wording of that failure is not fixed here, only that the line names the file.
    dir.Write("junk.png", std::string_view("\x89PNG\r\n\x1a\n not really"));
    dir.Write("empty.gif", std::string_view(""));
    fs::create_directory("folder.png");
    WritePng("good.png", 4, 4, [](int, int) { return Shown(3); });
    const ToolRun run = RunTool({"import", "junk.png", "empty.gif", "folder.png", "good.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("icondeck: junk.png: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("icondeck: empty.gif: empty file\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("icondeck: folder.png: Is a directory\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("import: 1 written, 3 failed\n"), std::string::npos) << run.err;
    // Three failures and the tally make four lines, so a further message from a decoder library
    // would be noticed.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4) << run.err;
    EXPECT_TRUE(dir.Exists("GOOD.ICO"));
    EXPECT_FALSE(dir.Exists("JUNK.ICO"));
}

// A new user's first deck: import into a directory not there yet, convert
// what came out, browse it. Every imported file is admitted and shows in its
// cell with the colours of its bitmap, and its .BAX holds the same square.
// The distinct colours of each row of an icon.
std::vector<std::size_t> ColoursPerRow(const std::vector<std::uint8_t>& colours) {
    std::vector<std::size_t> counts;
    for (int y = 0; y < 32; ++y) {
        const auto row = colours.begin() + y * 32;
        std::vector<std::uint8_t> seen(row, row + 32);
        std::sort(seen.begin(), seen.end());
        counts.push_back(
            static_cast<std::size_t>(std::unique(seen.begin(), seen.end()) - seen.begin()));
    }
    return counts;
}

// The colours of the icon pixels x0 <= x < x1, y0 <= y < y1.
std::vector<std::uint8_t> Block(const std::vector<std::uint8_t>& colours, int x0, int y0, int x1,
                                int y1) {
    std::vector<std::uint8_t> block;
    for (int y = y0; y < y1; ++y) {
        block.insert(block.end(), colours.begin() + y * 32 + x0, colours.begin() + y * 32 + x1);
    }
    return block;
}

bool OneColour(const std::vector<std::uint8_t>& colours) {
    return std::all_of(colours.begin(), colours.end(),
                       [&](std::uint8_t v) { return v == colours.front(); });
}

// none gives each pixel its nearest colour, diffusion dithers everything,
// auto dithers a gradient and keeps a flat area, a line and a one-colour
// shape one colour each, and never lets a drawn pixel become the grid's
// grey, which the deck shows as nothing there.
TEST(ImportCommand, DitherKeepsFlatAreasAndLinesOneColourAndDithersGradients) {
    TempDir dir;
    // Dark grey outside the palette, the checkerboard of the past.
    WritePng("flat.png", 32, 32, [](int, int) { return Rgba{0x3D, 0x3D, 0x3D, 255}; });
    // A grey ramp from left to right: a gradient on every row.
    WritePng("ramp.png", 32, 32, [](int x, int) {
        const auto v = static_cast<std::uint8_t>(x * 8);
        return Rgba{v, v, v, 255};
    });
    // A light grey disc on nothing, smoothed at its edge, as a dark theme's
    // symbolic icons are drawn: nearest to the grid's grey.
    WritePng("disc.png", 128, 128, [](int x, int y) {
        const double r = std::hypot(x + 0.5 - 64, y + 0.5 - 64);
        const double cover = std::clamp(48.5 - r, 0.0, 1.0);
        return Rgba{0xBE, 0xBE, 0xBE, static_cast<std::uint8_t>(std::lround(cover * 255))};
    });
    // A one-pixel line of a dark colour on nothing.
    WritePng("line.png", 32, 32, [](int x, int y) {
        return y == 16 && x >= 4 && x < 28 ? Rgba{0x2E, 0x34, 0x36, 255} : Rgba{0, 0, 0, 0};
    });
    // Shaded artwork: a grey ramp in a dark outline on nothing, 128 pixels
    // a side. The outline's outer half pixel is smoothed (icon row 2), its
    // whole pixels lie on row 3, the ramp starts on row 4.
    WritePng("outlined.png", 128, 128, [](int x, int y) {
        const auto in = [&](int from, int to) {
            return x >= from && x < to && y >= from && y < to;
        };
        if (in(16, 112))
            return Rgba{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(x * 2),
                        static_cast<std::uint8_t>(x * 2), 255};
        return in(10, 118) ? Rgba{0x3D, 0x3D, 0x3D, 255} : Rgba{0, 0, 0, 0};
    });
    // Shaded artwork holding two patches of one grey far from the display's:
    // one whose flat inside is 2 x 2 pixels, one whose inside is 10 x 10.
    WritePng("patches.png", 32, 32, [](int x, int y) {
        const auto in = [&](int x0, int x1) { return x >= x0 && x < x1 && y >= x0 && y < x1; };
        if (in(2, 6) || in(16, 28)) return Rgba{0x3D, 0x3D, 0x3D, 255};
        const auto v = static_cast<std::uint8_t>(x * 8);
        return Rgba{v, v, v, 255};
    });
    struct Case {
        const char* dither;
        bool flat_one_colour;
        bool ramp_dithered;
        bool disc_visible;
    };
    const Case cases[] = {
        {"none", true, false, false},
        {"diffusion", false, true, false},
        {"auto", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dither);
        fs::create_directory(c.dither);
        const ToolRun run =
            RunTool({"import", "--dither", c.dither, "-o", c.dither, "flat.png", "ramp.png",
                     "disc.png", "line.png", "outlined.png", "patches.png"});
        ASSERT_EQ(run.status, 0) << run.err;
        const fs::path out(c.dither);
        const auto flat = IconColours(ReadBytes(out / "FLAT.ICO"));
        EXPECT_EQ(
            std::all_of(flat.begin(), flat.end(), [&](std::uint8_t v) { return v == flat[0]; }),
            c.flat_one_colour);
        // Without dither every row of the ramp is the same steps; dithered,
        // rows differ from each other.
        const auto ramp = IconColours(ReadBytes(out / "RAMP.ICO"));
        bool rows_differ = false;
        for (int y = 1; y < 32; ++y) {
            rows_differ |=
                !std::equal(ramp.begin() + y * 32, ramp.begin() + y * 32 + 32, ramp.begin());
        }
        EXPECT_EQ(rows_differ, c.ramp_dithered);
        const auto ramp_rows = ColoursPerRow(ramp);
        EXPECT_GE(*std::max_element(ramp_rows.begin(), ramp_rows.end()), 3u);
        // Every drawn pixel of the disc (its inside) shows, in one colour.
        const auto disc_ico = ReadBytes(out / "DISC.ICO");
        const auto disc = IconColours(disc_ico);
        std::vector<std::uint8_t> inside;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                if (std::hypot(x + 0.5 - 16, y + 0.5 - 16) < 11) inside.push_back(disc[y * 32 + x]);
            }
        }
        const bool visible = std::none_of(inside.begin(), inside.end(),
                                          [](std::uint8_t v) { return v == kGridColour; });
        EXPECT_EQ(visible, c.disc_visible);
        if (c.flat_one_colour) {
            EXPECT_TRUE(std::all_of(inside.begin(), inside.end(),
                                    [&](std::uint8_t v) { return v == inside[0]; }));
        }
        // The line stays whole in auto and none: one colour, every pixel.
        const auto line = IconColours(ReadBytes(out / "LINE.ICO"));
        const std::vector<std::uint8_t> drawn(line.begin() + 16 * 32 + 4,
                                              line.begin() + 16 * 32 + 28);
        if (c.flat_one_colour) {
            EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [&](std::uint8_t v) {
                return v == drawn[0] && v != kGridColour;
            }));
        }
        // The outline's whole pixels stay one colour beside the shading, as
        // a line does; diffusion breaks the outline into dots.
        const auto outlined = IconColours(ReadBytes(out / "OUTLINED.ICO"));
        const auto outline = Block(outlined, 3, 3, 29, 4);
        EXPECT_EQ(OneColour(outline), c.flat_one_colour);
        EXPECT_NE(outline.front(), kGridColour);
        // In shaded artwork the small patch stays one colour, too small for
        // a pattern; the large one is shading that one colour cannot show.
        const auto patches = IconColours(ReadBytes(out / "PATCHES.ICO"));
        if (c.flat_one_colour) {
            EXPECT_TRUE(OneColour(Block(patches, 3, 3, 5, 5)));
        }
        EXPECT_EQ(OneColour(Block(patches, 17, 17, 27, 27)), !c.ramp_dithered);
    }
}

// The outputs of -n and -u that are kept are decided before their picture
// is read: a source that cannot be read at all (a FIFO) is passed over
// without a complaint then. -u replaces an output older than its picture,
// as cp -u does; -f undoes both. What they keep is the picture's own icon
// from before, as the record says: a file of somebody else's at its name
// is kept whatever the options, and the new icon takes a free name.
TEST(ImportCommand, KeptOutputsAreNotReadAndUpdateReplacesOnlyOlderOnes) {
    TempDir dir;
    const std::vector<std::uint8_t> old_icon = MakeIcon(12);
    ASSERT_EQ(mkfifo("pipe.png", 0644), 0);
    WritePng("new.png", 8, 8, [](int, int) { return Shown(14); });
    WritePng("old.png", 8, 8, [](int, int) { return Shown(14); });
    std::string record = "# icondeck import: each icon's name and the picture it was made from\n";
    for (const char* source : {"pipe", "new", "old"}) {
        std::string name = source;
        for (char& c : name) c = static_cast<char>(c - 'a' + 'A');
        record +=
            name + ".ICO\t" + (fs::current_path() / (std::string(source) + ".png")).string() + "\n";
    }
    const auto at = [](const char* name, std::time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, name, times, 0), 0) << name;
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        bool new_replaced;
        std::string err;
    };
    const Case cases[] = {
        {{"import", "-n", "pipe.png", "new.png"}, 0, false, ""},
        {{"import", "-u", "pipe.png", "new.png"}, 0, true, ""},
        {{"import", "--update", "pipe.png", "new.png", "old.png"}, 0, true, ""},
        {{"import", "-u", "-f", "pipe.png"}, 1, false, "icondeck: pipe.png: not a plain file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        for (const char* name : {"PIPE.ICO", "NEW.ICO", "OLD.ICO"}) dir.Write(name, old_icon);
        dir.Write("icondeck-sources.txt", record);
        // PIPE.ICO and OLD.ICO are newer than their pictures, NEW.ICO older.
        at("pipe.png", 1000);
        at("PIPE.ICO", 2000);
        at("new.png", 3000);
        at("NEW.ICO", 2000);
        at("old.png", 1000);
        at("OLD.ICO", 2000);
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(dir.Read("PIPE.ICO"), old_icon);
        EXPECT_EQ(dir.Read("NEW.ICO") != old_icon, c.new_replaced);
        EXPECT_EQ(dir.Read("OLD.ICO"), old_icon);
    }
    // STRAY.ICO is no icon of stray.png's, newer or not.
    WritePng("stray.png", 8, 8, [](int, int) { return Shown(14); });
    for (const char* keep : {"-n", "-u"}) {
        SCOPED_TRACE(keep);
        dir.Write("STRAY.ICO", old_icon);
        at("stray.png", 1000);
        at("STRAY.ICO", 2000);
        fs::remove("STRAY~1.ICO");
        const ToolRun run = RunTool({"import", keep, "stray.png"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err,
                  "icondeck: stray.png: named STRAY~1.ICO (STRAY.ICO is taken by another "
                  "file)\n");
        EXPECT_EQ(dir.Read("STRAY.ICO"), old_icon);
        EXPECT_EQ(IconColours(dir.Read("STRAY~1.ICO")), std::vector<std::uint8_t>(1024, 14));
    }
}

// --dry-run names every output as the run would, reads and decodes every
// picture (a broken one fails as it would), and writes nothing, not even
// the -o directory.
TEST(ImportCommand, DryRunSaysWhatWouldBeWrittenAndWritesNothing) {
    TempDir dir;
    WritePng("duck.png", 8, 8, [](int, int) { return Shown(14); });
    fs::create_directory("sub");
    WritePng("sub/duck.png", 8, 8, [](int, int) { return Shown(15); });
    dir.Write("broken.png", std::string_view("\x89PNG\r\n\x1a\n"));
    const ToolRun run =
        RunTool({"import", "--dry-run", "-o", "deck", "duck.png", "sub/duck.png", "broken.png"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "duck.png -> deck/DUCK.ICO\nsub/duck.png -> deck/DUCK~1.ICO\n");
    EXPECT_EQ(run.err,
              "icondeck: sub/duck.png: named DUCK~1.ICO (DUCK.ICO is taken by another file of "
              "this run)\n"
              "icondeck: broken.png: PNG header cut short\n"
              "import: 2 written, 1 failed\n");
    EXPECT_FALSE(fs::exists("deck"));
    // Into a folder that has no record yet, it makes none.
    dir.Write("DUCK.ICO", MakeIcon(3));
    const ToolRun beside = RunTool({"import", "--dry-run", "-n", "duck.png"});
    EXPECT_EQ(beside.status, 0);
    EXPECT_EQ(beside.out, "duck.png -> DUCK~1.ICO\n");
    EXPECT_EQ(beside.err,
              "icondeck: duck.png: named DUCK~1.ICO (DUCK.ICO is taken by another "
              "file)\n");
    EXPECT_FALSE(fs::exists("icondeck-sources.txt"));
    // DUCK.ICO as duck.png's own icon from before, and a record that stays
    // as it is.
    const std::string record =
        "# icondeck import: each icon's name and the picture it was made from\nDUCK.ICO\t" +
        (fs::current_path() / "duck.png").string() + "\n";
    dir.Write("icondeck-sources.txt", record);
    const ToolRun kept = RunTool({"import", "--dry-run", "-n", "duck.png"});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.out, "duck.png: DUCK.ICO exists; kept\n");
    EXPECT_EQ(dir.Read("DUCK.ICO"), MakeIcon(3));
    const ToolRun replaced = RunTool({"import", "--dry-run", "duck.png", "sub/duck.png"});
    EXPECT_EQ(replaced.out, "duck.png -> DUCK.ICO\nsub/duck.png -> sub/DUCK.ICO\n");
    EXPECT_EQ(dir.Read("DUCK.ICO"), MakeIcon(3));
    EXPECT_EQ(ReadText("icondeck-sources.txt"), record);
    EXPECT_FALSE(fs::exists("sub/DUCK.ICO"));
    EXPECT_FALSE(fs::exists("sub/icondeck-sources.txt"));
}

// A real theme folder, with names shared between its sizes (aliases), a
// broken picture and a file that is no picture among them: eight workers
// give the names, bytes, messages and their order of one.
TEST(ImportCommand, AParallelRunWritesWhatASerialRunWrites) {
    const fs::path theme = "/usr/share/icons/Tango";
    if (!fs::is_directory(theme)) GTEST_SKIP() << "needs tango-icon-theme";
    TempDir dir;
    std::vector<std::string> sources;
    for (const char* size : {"scalable", "32x32", "22x22"}) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(theme / size)) {
            if (entry.is_regular_file()) found.push_back(entry.path().string());
        }
        std::sort(found.begin(), found.end());
        sources.insert(sources.end(), found.begin(), found.end());
    }
    ASSERT_GT(sources.size(), 300u);
    dir.Write("broken.svg", std::string_view("<svg xmlns='http://www.w3.org/2000/svg'><rect"));
    dir.Write("notes.txt", std::string_view("no picture"));
    sources.insert(sources.begin() + 100, "broken.svg");
    sources.insert(sources.begin() + 200, "notes.txt");
    ToolRun runs[2];
    const char* jobs[2] = {"1", "8"};
    for (int i = 0; i < 2; ++i) {
        const std::string out = std::string("out") + jobs[i];
        fs::create_directory(out);
        std::vector<std::string> args = {"import", "-v", "-j", jobs[i], "-o", out};
        args.insert(args.end(), sources.begin(), sources.end());
        runs[i] = RunTool(args);
    }
    EXPECT_EQ(runs[0].status, 1);
    EXPECT_EQ(runs[1].status, runs[0].status);
    std::string serial_out = runs[0].out;
    for (std::size_t at; (at = serial_out.find("out1/")) != std::string::npos;) {
        serial_out.replace(at, 5, "out8/");
    }
    EXPECT_EQ(runs[1].out, serial_out);
    EXPECT_EQ(runs[1].err, runs[0].err);
    EXPECT_NE(runs[0].err.find("icondeck: notes.txt: not a picture format icondeck imports\n"),
              std::string::npos);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator("out1")) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(ReadBytes(entry.path()), ReadBytes("out8" / entry.path().filename()));
        ++files;
    }
    EXPECT_EQ(files, static_cast<std::size_t>(
                         std::distance(fs::directory_iterator("out8"), fs::directory_iterator())));
    EXPECT_GT(files, 300u);
}

// A picture that asks for more than a worker may take fails alone, with the
// bound it passed in words; the pictures after it are imported and the
// batch ends with its summary.
TEST(ImportCommand, APictureThatPassesABoundFailsAloneAndTheBatchGoesOn) {
    TempDir dir;
    WritePng("first.png", 8, 8, [](int, int) { return Shown(14); });
    WritePng("last.png", 8, 8, [](int, int) { return Shown(15); });
    dir.Write("noise.svg",
              std::string_view("<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
                               "<filter id='f'><feTurbulence baseFrequency='0.05' "
                               "numOctaves='1000000000'/></filter>"
                               "<rect width='32' height='32' filter='url(#f)'/></svg>"));
    std::string words = "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'><text>";
    for (int i = 0; i < 250000; ++i) words += "lorem ipsum ";
    dir.Write("words.svg", words + "</text></svg>");
    std::vector<std::string> args = {"import", "-j", "2", "first.png", "noise.svg"};
    if (image::AddressSpaceBounded()) args.push_back("words.svg");
    args.push_back("last.png");
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.status, 1);
    std::string expected =
        "icondeck: noise.svg: needs more than the 5 s of processor time a picture may take to "
        "decode; stopped\n";
    if (image::AddressSpaceBounded()) {
        expected +=
            "icondeck: words.svg: needs more than the 1024 MB a picture may take to decode; "
            "stopped\n";
    }
    expected += image::AddressSpaceBounded() ? "import: 2 written, 2 failed\n"
                                             : "import: 2 written, 1 failed\n";
    EXPECT_EQ(run.err, expected);
    EXPECT_TRUE(dir.Exists("FIRST.ICO"));
    EXPECT_TRUE(dir.Exists("LAST.ICO"));
}

// A new user's first deck: import into a directory not there yet, convert
// what came out, browse it. Every imported file is admitted and shows in its
// cell with the colours of its bitmap, and its .BAX holds the same square.
TEST(ImportCommand, ImportedIconsShowInTheBrowserAndConvert) {
    TempDir dir;
    WritePng("disc.png", 64, 64, [](int x, int y) {
        return std::hypot(x - 32, y - 32) < 24 ? Rgba{200, 120, 40, 255} : Rgba{0, 0, 0, 0};
    });
    // Passes through many colours the display does not have, so the import has to approximate
    // them. The check below takes its expected colours from the imported icon, not from this
    // picture.
    WritePng("ramp.png", 256, 256, [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 128, 255};
    });
    WritePng("dot.png", 1, 1, [](int, int) { return Rgba{10, 200, 250, 255}; });
    ASSERT_EQ(RunTool({"import", "-o", "deck", "disc.png", "ramp.png", "dot.png"}).status, 0);
    // Without -o the .BAX files land in deck beside their icons, where the last check reads them.
    ASSERT_EQ(RunTool({"convert", "deck/DISC.ICO", "deck/RAMP.ICO", "deck/DOT.ICO"}).status, 0);

    std::vector<FixtureFile> fixtures;
    for (const char* name : {"DISC.ICO", "RAMP.ICO", "DOT.ICO"}) {
        fixtures.push_back({name, dir.Read(std::string("deck/") + name)});
    }
    TempDir browser_dir(false);
    const Outcome o = RunProgram(browser_dir.Path().string(), fixtures, [] {
        // The snapshot is scripted before Esc, while the icons are still on the screen.
        fake::ScriptSnapshot();
        Esc();
    });
    ASSERT_FALSE(o.skipped) << o.failure;
    ASSERT_EQ(o.status, 0) << o.failure;
    ASSERT_EQ(o.snapshots.size(), 1u);
    // All three icons must have been admitted; one refused by the browser would shorten this list.
    ASSERT_EQ(o.fixture_order.size(), 3u);
    for (std::size_t n = 0; n < o.fixture_order.size(); ++n) {
        SCOPED_TRACE(o.fixture_order[n]);
        // Cells are numbered from 1 in the order the browser met the files, which need not be the
        // order they were listed in above.
        const CellPlace cell = CellOf(static_cast<int>(n) + 1);
        const auto colours = IconColours(dir.Read("deck/" + o.fixture_order[n]));
        EXPECT_EQ(SquareAt(o.snapshots[0], cell.x, cell.y), colours);
        const std::string base = o.fixture_order[n].substr(0, o.fixture_order[n].find('.'));
        EXPECT_TRUE(SameBaxFile(dir.Read("deck/" + base + ".BAX"), BaxBytes(colours)));
    }
}

// No tool writes through a link where its output goes, nor replaces it.
TEST(Subcommands, NeverWriteThroughASymbolicLink) {
    struct Case {
        std::vector<std::string> args;
        const char* link;
        const char* err;
    };
    const Case cases[] = {
        {{"convert", "DUCK.ICO"},
         "DUCK.BAX",
         "icondeck: DUCK.ICO: DUCK.BAX: is a symbolic link; not written through\n"},
        {{"export", "DUCK.ICO"},
         "DUCK.png",
         "icondeck: DUCK.ICO: DUCK.png: is a symbolic link; not written through\n"},
        // A link where import's own icon was is somebody else's: kept, and
        // the icon goes to a free name.
        {{"import", "--force", "duck.png"},
         "DUCK.ICO",
         "icondeck: duck.png: named DUCK~1.ICO (DUCK.ICO is taken by another file)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        const bool import = c.args[0] == "import";
        if (import) {
            WritePng("duck.png", 4, 4, [](int, int) { return Rgba{255, 0, 0, 255}; });
            ASSERT_EQ(RunTool(c.args).status, 0);
            fs::remove(c.link);
        } else {
            dir.Write("DUCK.ICO", MakeIcon(5));
        }
        dir.Write("target", std::string_view("precious"));
        fs::create_symlink("target", c.link);
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, import ? 0 : 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(ReadText("target"), "precious");
    }
}

// An output that replaces a private file stays private, whichever tool
// wrote it.
TEST(Subcommands, AReplacedFileKeepsItsPermissions) {
    struct Case {
        std::vector<std::string> args;
        const char* output;
    };
    const Case cases[] = {
        {{"convert", "DUCK.ICO"}, "DUCK.BAX"},
        {{"export", "DUCK.ICO"}, "DUCK.png"},
        {{"import", "duck.png"}, "DUCK.ICO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        if (c.args[0] == "import") {
            // Import replaces only its own icon of the same picture.
            WritePng("duck.png", 4, 4, [](int, int) { return Rgba{255, 0, 0, 255}; });
            ASSERT_EQ(RunTool(c.args).status, 0);
        } else {
            dir.Write("DUCK.ICO", MakeIcon(5));
        }
        dir.Write(c.output, std::string_view("private"));
        fs::permissions(c.output, fs::perms::owner_read | fs::perms::owner_write);
        std::vector<std::string> args = c.args;
        if (c.args[0] == "import") args.insert(args.begin() + 1, "--force");
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(ReadText(c.output), "private");
        EXPECT_EQ(fs::status(c.output).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

// --sync changes when the files reach the disk, never what they hold.
TEST(Subcommands, SyncWritesTheSameFiles) {
    TempDir dir;
    dir.Write("DUCK.ICO", MakeIcon(3));
    WritePng("swan.png", 4, 4, [](int, int) { return Rgba{0, 0, 255, 255}; });
    const struct {
        std::vector<std::string> args;
        const char* output;
    } cases[] = {
        {{"convert", "DUCK.ICO"}, "DUCK.BAX"},
        {{"export", "DUCK.ICO"}, "DUCK.png"},
        {{"import", "swan.png"}, "SWAN.ICO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        auto lazy = c.args;
        // The options are put after the subcommand's name. The two runs write to directories of
        // their own, which the tools create, so neither output replaces the other.
        lazy.insert(lazy.begin() + 1, {"-o", "lazy"});
        auto synced = c.args;
        synced.insert(synced.begin() + 1, {"--sync", "-o", "synced"});
        EXPECT_EQ(RunTool(lazy).status, 0);
        const ToolRun run = RunTool(synced);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadBytes(fs::path("synced") / c.output), ReadBytes(fs::path("lazy") / c.output));
        // Two empty files would also compare equal, so the contents are checked to be there.
        EXPECT_FALSE(ReadBytes(fs::path("synced") / c.output).empty());
    }
}

// convert and export keep an output at least as new as its icon under -u,
// and replace an older one, as cp -u does.
TEST(Subcommands, UpdateReplacesOnlyOutputsOlderThanTheirIcon) {
    TempDir dir;
    dir.Write("DUCK.ICO", MakeIcon(3));
    const std::vector<std::uint8_t> stale(16, 'x');
    const auto at = [](const char* name, std::time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, name, times, 0), 0) << name;
    };
    for (const char* tool : {"convert", "export"}) {
        const char* output = std::string_view(tool) == "convert" ? "DUCK.BAX" : "DUCK.png";
        for (const std::time_t made : {std::time_t{2000}, std::time_t{500}}) {
            SCOPED_TRACE(std::string(tool) + " output at " + std::to_string(made));
            dir.Write(output, stale);
            at("DUCK.ICO", 1000);
            at(output, made);
            const ToolRun run = RunTool({tool, "-u", "-v", "DUCK.ICO"});
            EXPECT_EQ(run.status, 0) << run.err;
            const bool kept = made >= 1000;
            EXPECT_EQ(run.out, kept ? std::string("DUCK.ICO: ") + output + " exists; kept\n"
                                    : std::string("DUCK.ICO -> ") + output + "\n");
            EXPECT_EQ(dir.Read(output) == stale, kept);
        }
    }
}

// A batch ended by SIGINT or SIGTERM while a file is being written leaves
// no temporary behind, and no file half written: new files are the ones
// before the cut, replaced ones are still whole.
TEST(Subcommands, ASignalMidBatchLeavesNoTemporary) {
    constexpr int kIcons = 6;
    constexpr int kCutAtFile = 4;  // its temporary is open when the signal comes
    TempDir dir;
    std::vector<std::string> icons;
    for (int i = 0; i < kIcons; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "I%04d.ICO", i);
        dir.Write(name, MakeIcon(i % 16));
        icons.push_back(name);
    }
    int cases = 0;
    for (const bool replacing : {false, true}) {
        for (const char* tool : {"convert", "export", "import"}) {
            for (const int signal : {SIGTERM, SIGINT}) {
                SCOPED_TRACE(std::string(tool) + (replacing ? " over earlier outputs" : " new") +
                             " signal " + std::to_string(signal));
                // A directory of its own for each case.
                const std::string out = "out" + std::to_string(++cases);
                fs::create_directory(out);
                std::vector<std::string> args = {tool, "-q", "-o", out};
                args.insert(args.end(), icons.begin(), icons.end());
                // Replacing files writes named temporaries beside them; new
                // files start unnamed where the file system allows.
                if (replacing) {
                    const ToolRun first = RunTool(args);
                    ASSERT_EQ(first.status, 0) << first.err;
                }
                std::map<std::string, std::vector<std::uint8_t>> before = FilesIn(out);
                before.erase("icondeck-sources.txt");
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    const int null = open("/dev/null", O_WRONLY);
                    dup2(null, 1);
                    dup2(null, 2);
                    RaiseAtWrite(kCutAtFile, signal);
                    std::vector<char*> argv;
                    for (std::string& a : args) argv.push_back(a.data());
                    argv.push_back(nullptr);
                    _exit(RunSubcommand(static_cast<int>(args.size()), argv.data()));
                }
                int status = 0;
                ASSERT_EQ(waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status)) << status;
                EXPECT_EQ(WTERMSIG(status), signal);
                std::map<std::string, std::vector<std::uint8_t>> after = FilesIn(out);
                for (const auto& [name, bytes] : after) {
                    EXPECT_NE(name.front(), '.') << name;
                }
                // Import's record gains a whole line as each icon is made.
                if (const auto record = after.find("icondeck-sources.txt"); record != after.end()) {
                    EXPECT_EQ(record->second.back(), '\n');
                    after.erase(record);
                }
                if (replacing) {
                    // Every file is the earlier one or the new one, whole:
                    // the same bytes, as the icons are the same.
                    std::string names;
                    for (const auto& [name, bytes] : after) names += name + " ";
                    EXPECT_TRUE(after == before) << names;
                } else {
                    EXPECT_EQ(after.size(), static_cast<std::size_t>(kCutAtFile - 1));
                }
            }
        }
    }
}

// An import in a process of its own (a fork of this one), listing with
// -v, that stops after its first listed icon, or in its first write to a
// file named write_to, until Finish.
class PausedImport {
  public:
    explicit PausedImport(std::vector<std::string> args, const char* write_to = nullptr) {
        int reached[2];
        int go[2];
        EXPECT_EQ(pipe(reached), 0);
        EXPECT_EQ(pipe(go), 0);
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            close(reached[0]);
            close(go[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            g_pause = {write_to == nullptr ? 1 : 0, write_to, reached[1], go[0]};
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            _exit(RunSubcommand(static_cast<int>(args.size()), argv.data()));
        }
        close(reached[1]);
        close(go[0]);
        reached_ = reached[0];
        go_ = go[1];
    }
    ~PausedImport() { Finish(); }
    PausedImport(const PausedImport&) = delete;
    PausedImport& operator=(const PausedImport&) = delete;

    // Whether it has come to its pause and waits; false when it ended
    // before.
    bool Paused() const {
        char byte;
        ssize_t n;
        while ((n = read(reached_, &byte, 1)) < 0 && errno == EINTR) {
        }
        return n == 1;
    }

    // Lets it go on to its end; its exit status.
    int Finish() {
        if (pid_ <= 0) return status_;
        const char go = 1;
        EXPECT_EQ(write(go_, &go, 1), 1);
        close(go_);
        close(reached_);
        int status = 0;
        EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int reached_ = -1;
    int go_ = -1;
    int status_ = -1;
};

// Two imports into one folder at the same time, in two processes: each
// stops after its first icon while the other makes its own, then they end
// one after the other. No icon of either is lost or replaced by the
// other's, and the record names the picture of every icon, whichever run
// wrote it last.
TEST(ImportCommand, TwoRunsAtOnceIntoOneFolderKeepEachOthersIconsAndLines) {
    struct Case {
        const char* what;
        std::vector<std::string> earlier;  // imported before; their icons then removed
        std::vector<std::string> first;    // the run that starts first
        std::vector<std::string> second;
        std::map<std::string, std::string> icons;  // each icon after, by the picture it shows
    };
    const Case cases[] = {
        {"each its own pictures",
         {},
         {"a/one.png", "a/two.png"},
         {"b/one.png", "b/two.png"},
         {{"ONE.ICO", "a/one.png"},
          {"ONE~1.ICO", "b/one.png"},
          {"TWO.ICO", "a/two.png"},
          {"TWO~1.ICO", "b/two.png"}}},
        // The first run's record says GO-HOME.ICO is its picture's; the
        // second run makes a GO-HOME.ICO of its own meanwhile.
        {"a name the record gives one picture, taken by the other run meanwhile",
         {"c/go-home.png"},
         {"c/one.png", "c/go-home.png"},
         {"a/go-home.png"},
         {{"GO-HOME.ICO", "a/go-home.png"},
          {"GO-HOM~1.ICO", "c/go-home.png"},
          {"ONE.ICO", "c/one.png"}}},
    };
    TempDir dir;
    const std::map<std::string, int> colours = {
        {"a/one.png", 1},     {"a/two.png", 2}, {"b/one.png", 3},    {"b/two.png", 4},
        {"c/go-home.png", 5}, {"c/one.png", 6}, {"a/go-home.png", 9}};
    for (const auto& [picture, colour] : colours) {
        fs::create_directories(fs::path(picture).parent_path());
        WritePng(picture, 8, 8, [&](int, int) { return Shown(colour); });
    }
    const std::string here = fs::current_path().string();
    int deck_number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string deck = "deck" + std::to_string(++deck_number);
        fs::create_directories(deck);
        if (!c.earlier.empty()) {
            std::vector<std::string> args = {"import", "-q", "-o", deck};
            args.insert(args.end(), c.earlier.begin(), c.earlier.end());
            ASSERT_EQ(RunTool(args).status, 0);
            for (const auto& entry : fs::directory_iterator(deck)) {
                if (entry.path().extension() == ".ICO") fs::remove(entry.path());
            }
        }
        const auto run = [&](const std::vector<std::string>& pictures) {
            std::vector<std::string> args = {"import", "-v", "-o", deck};
            args.insert(args.end(), pictures.begin(), pictures.end());
            return args;
        };
        PausedImport first(run(c.first));
        ASSERT_TRUE(first.Paused());
        PausedImport second(run(c.second));
        ASSERT_TRUE(second.Paused());
        EXPECT_EQ(first.Finish(), 0);
        EXPECT_EQ(second.Finish(), 0);

        std::string record =
            "# icondeck import: each icon's name and the picture it was made from\n";
        std::vector<std::string> names = {"icondeck-sources.txt"};
        for (const auto& [name, picture] : c.icons) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(fs::is_regular_file(fs::path(deck) / name));
            EXPECT_EQ(
                IconColours(ReadBytes(fs::path(deck) / name)),
                std::vector<std::uint8_t>(1024, static_cast<std::uint8_t>(colours.at(picture))));
            record += name + "\t" + here + "/" + picture + "\n";
            names.push_back(name);
        }
        std::vector<std::string> present;
        for (const auto& entry : fs::directory_iterator(deck)) {
            present.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::sort(present.begin(), present.end());
        EXPECT_EQ(present, names);
        EXPECT_EQ(ReadText(fs::path(deck) / "icondeck-sources.txt"), record);
    }
}

// A run adding its line to the record holds the folder's lock, which the
// turn of every other run waits for, and lets it go when its turn ends.
TEST(ImportCommand, ARunAddingToTheRecordHoldsTheFolderForItsTurn) {
    TempDir dir;
    fs::create_directories("deck");
    WritePng("one.png", 8, 8, [](int, int) { return Shown(1); });
    const auto held = [] {
        const int fd = open("deck", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(fd);
        return taken;
    };
    PausedImport run({"import", "-v", "-o", "deck", "one.png"}, "icondeck-sources.txt");
    ASSERT_TRUE(run.Paused());
    EXPECT_TRUE(held());
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_FALSE(held());
    EXPECT_TRUE(fs::is_regular_file("deck/ONE.ICO"));
}

// Only the files' own names are DOS names: the directories they are in and
// go to may be called anything the system allows.
TEST(Subcommands, WorkInDirectoriesOfAnyName) {
    TempDir dir;
    fs::create_directory("my icons+more");
    dir.Write("my icons+more/DUCK.ICO", MakeIcon(14));
    WritePng("my icons+more/swan.png", 4, 4, [](int, int) { return Rgba{0, 0, 255, 255}; });
    for (const char* tool : {"convert", "export"}) {
        SCOPED_TRACE(tool);
        // The first run has to create this directory; the later ones find it there. Both kinds of
        // output place are tried, the one given with -o and the icon's own directory.
        EXPECT_EQ(RunTool({tool, "-o", "out;[1]", "my icons+more/DUCK.ICO"}).err, "");
        EXPECT_EQ(RunTool({tool, "my icons+more/DUCK.ICO"}).err, "");
    }
    EXPECT_EQ(RunTool({"import", "-o", "out;[1]", "my icons+more/swan.png"}).err, "");
    EXPECT_EQ(RunTool({"import", "my icons+more/swan.png"}).err, "");
    for (const char* name : {"DUCK.BAX", "DUCK.png", "SWAN.ICO"}) {
        EXPECT_TRUE(fs::is_regular_file(fs::path("out;[1]") / name)) << name;
        EXPECT_TRUE(fs::is_regular_file(fs::path("my icons+more") / name)) << name;
    }
}

}  // namespace
}  // namespace icondeck::testing

extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
    auto& armed = icondeck::testing::g_write_signal;
    // Lines added to a file (import's record of sources) are no file of
    // the batch.
    const bool adding = (fcntl(fd, F_GETFL) & O_APPEND) != 0;
    if (armed.writes_left > 0 && !adding && --armed.writes_left == 0) raise(armed.signal);
    using icondeck::testing::g_pause;
    if (g_pause.write_to != nullptr && icondeck::testing::WritesTo(fd, g_pause.write_to)) {
        icondeck::testing::Pause();
    }
    return __real_write(fd, bytes, count);
}

extern "C" int __wrap_fflush(FILE* stream) {
    const int result = __real_fflush(stream);
    using icondeck::testing::g_pause;
    if (stream == stdout && g_pause.lines_left > 0 && --g_pause.lines_left == 0) {
        icondeck::testing::Pause();
    }
    return result;
}
