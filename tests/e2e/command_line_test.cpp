// The program's command line, run as a child in a private X server: exit
// status, stdout and stderr of each case, and for a directory that is browsed,
// the record file landing in that directory and nowhere else.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace icondeck::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kTryHelp[] = "Try 'icondeck --help'\\.\n";

struct CommandCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    // Whole-text patterns ([\s\S] for any character, newlines included).
    std::string out;
    std::string err;
    // The directory, from the working directory, that the program browses;
    // empty when it never gets to a listing.
    std::string browses;
    std::vector<std::string> env = {};
    // Said in a message window too, for stderr here is no terminal: the
    // program ends once the window is closed.
    bool message_window = false;
};

bool WholeMatch(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

TEST(CommandLine, EachCaseEndsWithItsStatusAndText) {
    const std::vector<CommandCase> cases = {
        {"help",
         {"--help"},
         0,
         // The window's keys, the wheel and the click among them.
         R"(Usage: icondeck \[--integer-scale\] \[DIR \| FILE\.ICO \| FILE\.BAX\]\n[\s\S]*)"
         R"(\n  --integer-scale [\s\S]*)"
         R"(\n  PAGE DOWN [\s\S]*\n  PAGE UP [\s\S]*\n  HOME, END [\s\S]*\n  CTRL\+G [\s\S]*)"
         R"(\n  X [\s\S]*\n  B [\s\S]*click[\s\S]*ESC does not[\s\S]*)"
         R"(\n  ESC, Q [\s\S]*\n  F1 [\s\S]*\n  ALT\+ENTER [\s\S]*\n  F12 [\s\S]*)"
         R"(\n  mouse wheel [\s\S]*pause at the end of a\nlisting, are discarded[\s\S]*)"
         R"(\./convert[\s\S]*)",
         "",
         ""},
        {"short help",
         {"-h"},
         0,
         R"(Usage: icondeck \[--integer-scale\] \[DIR \| FILE\.ICO \| FILE\.BAX\]\n[\s\S]*)",
         "",
         ""},
        {"help after --integer-scale",
         {"--integer-scale", "-h"},
         0,
         R"(Usage: icondeck \[--integer-scale\] [\s\S]*)",
         "",
         ""},
        {"--integer-scale and a directory",
         {"--integer-scale", "sub/icons"},
         0,
         "",
         "",
         "sub/icons"},
        {"a directory and --integer-scale",
         {"sub/icons", "--integer-scale"},
         0,
         "",
         "",
         "sub/icons"},
        {"version", {"--version"}, 0, "icondeck 1\\.0\n", "", ""},
        {"short version", {"-V"}, 0, "icondeck 1\\.0\n", "", ""},
        {"directory from elsewhere", {"sub/icons"}, 0, "", "", "sub/icons"},
        {"a dash-named directory after --", {"--", "-x"}, 0, "", "", "-x"},
        {"a directory named like a subcommand", {"./convert"}, 0, "", "", "convert"},
        {"missing directory",
         {"nosuch"},
         2,
         "",
         "icondeck: nosuch: No such file or directory\n",
         "",
         {},
         true},
        // A name's control characters never act on the terminal.
        {"missing directory with control characters",
         {"a\x1b]0;X\x07"},
         2,
         "",
         "icondeck: a\\?\\]0;X\\?: No such file or directory\n",
         "",
         {},
         true},
        {"an extra operand with control characters",
         {"sub", "b\x1b[2J"},
         2,
         "",
         std::string("icondeck: extra operand 'b\\?\\[2J'\n") + kTryHelp,
         ""},
        {"an icon file browses its directory", {"sub/icons/ADD.ICO"}, 0, "", "", "sub/icons"},
        {"a .BAX file of any case browses its directory",
         {"convert/made.bax"},
         0,
         "",
         "",
         "convert"},
        {"a file of another kind",
         {"sub/notes.txt"},
         2,
         "",
         "icondeck: sub/notes\\.txt: neither a directory nor a \\.ICO or \\.BAX file\n",
         "",
         {},
         true},
        {"a picture, with the command that makes a deck icon of it",
         {"sub/photo.png"},
         2,
         "",
         "icondeck: sub/photo\\.png: neither a directory nor a \\.ICO or \\.BAX file\n"
         "icondeck: to make a deck icon of it: icondeck import sub/photo\\.png\n",
         "",
         {},
         true},
        {"an icon file the listing does not admit",
         {"sub/big.ico"},
         2,
         "",
         "icondeck: sub/big\\.ico: not 766 or 671 bytes long, so the deck does not show it\n"
         "icondeck: to make a deck icon of it: icondeck import sub/big\\.ico\n",
         "",
         {},
         true},
        {"a directory named like an icon", {"dir.ico"}, 0, "", "", "dir.ico"},
        {"unknown short option",
         {"-x"},
         2,
         "",
         std::string("icondeck: unknown option '-x'\n") + kTryHelp,
         ""},
        {"unknown long option",
         {"--frobnicate"},
         2,
         "",
         std::string("icondeck: unknown option '--frobnicate'\n") + kTryHelp,
         ""},
        {"two operands",
         {"sub", "sub/icons"},
         2,
         "",
         std::string("icondeck: extra operand 'sub/icons'\n") + kTryHelp,
         ""},
        // Without a display: one plain line, then the report of the failed
        // mode switch, and none of the display libraries' probing noise
        // (an empty XDG_RUNTIME_DIR makes a Wayland client complain).
        {"no display",
         {},
         255,
         "",
         "icondeck: cannot open a window: no display \\(set DISPLAY or WAYLAND_DISPLAY\\)\n"
         "Error 05 occurred in module ICONDECK at address [0-9A-F]{4}:[0-9A-F]{4}\n"
         "icondeck: Illegal function call \\(error 5\\)\n",
         "",
         {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="}},
    };

    TempDir root(false);
    const fs::path work = root.Path();
    fs::create_directories(work / "sub" / "icons");
    fs::create_directories(work / "-x");
    fs::create_directories(work / "convert");
    fs::create_directories(work / "dir.ico");
    const fs::path sample = fs::path(ICONDECK_SOURCE_DIR) / "samples" / "ADD.ICO";
    for (const char* dir : {"sub/icons", "-x", "convert", "dir.ico"}) {
        fs::copy_file(sample, work / dir / "ADD.ICO");
    }
    fs::copy_file(sample, work / "plain.ICO");
    const std::vector<std::uint8_t> bax = BaxBytes(IconColours(MakeIcon(1)));
    std::ofstream(work / "convert" / "made.bax", std::ios::binary)
        .write(reinterpret_cast<const char*>(bax.data()), static_cast<std::streamsize>(bax.size()));
    std::ofstream(work / "sub" / "notes.txt") << "not an icon\n";
    std::ofstream(work / "sub" / "photo.png") << "a picture by its name\n";
    std::ofstream(work / "sub" / "big.ico") << "a few bytes\n";

    XvfbSession x;
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{ICONDECK_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        x.Start(argv, work, c.env);
        if (!c.browses.empty()) {
            // The listing has made its record file in DIR, not where the
            // program was started.
            EXPECT_TRUE(AppearsWithin(work / c.browses / "TEMP.VLT", 10s));
            EXPECT_FALSE(fs::exists(work / "TEMP.VLT"));
            x.SendKeyUntilEnd("Escape");
            EXPECT_FALSE(fs::exists(work / c.browses / "TEMP.VLT"));
        }
        if (c.message_window) {
            // The program waits for the window to be closed.
            EXPECT_EQ(x.Wait(500ms), std::nullopt) << "no message window kept it";
            EXPECT_TRUE(x.CloseMessageWindow()) << "no message window";
        }
        EXPECT_EQ(x.Wait(10s), std::optional<int>(c.status));
        EXPECT_TRUE(WholeMatch(x.Output(), c.out)) << "stdout: " << x.Output();
        EXPECT_TRUE(WholeMatch(x.Errors(), c.err)) << "stderr: " << x.Errors();
    }
    // Nothing but the browsed directories was written to.
    EXPECT_FALSE(fs::exists(work / "TEMP.VLT"));
}

}  // namespace
}  // namespace icondeck::testing
