// Where the tools' outputs go and what they are called: unique names within
// a run, the very file that was named, -o FILE and the standard streams, and
// the options every tool shares (-v, --version, --help, progress).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tools/progress_line.h"
#include "app/tools/run_outputs.h"
#include "gfx/display_palette.h"
#include "image/image_codec.h"
#include "sys/dos_files/directory_names.h"
#include "tests/app/tools/tool_run.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"

namespace icondeck::testing {
namespace {

using subcommand::Output;
using subcommand::RunOutputs;
using subcommand::ToolOptions;

// A PNG of one display colour all over, which import gives back exactly.
std::vector<std::uint8_t> SolidPng(int colour, int side = 8) {
    const std::vector<std::uint8_t> indices(static_cast<std::size_t>(side * side),
                                            static_cast<std::uint8_t>(colour));
    std::vector<std::uint8_t> png;
    std::string error;
    EXPECT_TRUE(image::EncodePalettePng(side, side, indices, kDisplayPalette, png, error)) << error;
    return png;
}

std::vector<std::uint8_t> Solid(int colour) {
    return std::vector<std::uint8_t>(1024, static_cast<std::uint8_t>(colour));
}

std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sources that share a name in one run get the next aliases, each told on
// one line, and the run succeeds; a second run gives the same names and
// replaces what the first one wrote.
TEST(RunNames, ASecondSourceOfATakenNameGetsTheNextAlias) {
    TempDir dir;
    fs::create_directories("a");
    fs::create_directories("b");
    for (const char* theme : {"c", "d", "e"}) fs::create_directories(theme);
    dir.Write("c/x-office-document.png", SolidPng(1));
    dir.Write("d/x-office-document.png", SolidPng(2));
    dir.Write("e/x-office-document-symbolic.png", SolidPng(4));
    dir.Write("a/SAME.ICO", MakeIcon(1));
    dir.Write("b/SAME.ICO", MakeIcon(2));
    dir.Write("ADD.ICO", MakeIcon(3));
    dir.Write("ADD.BAX", BaxBytes(IconColours(MakeIcon(4))));

    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {{"import", "-o", "icons", "c/x-office-document.png", "d/x-office-document.png",
          "e/x-office-document-symbolic.png"},
         "icondeck: d/x-office-document.png: named ODOCUM~1.ICO (ODOCUMEN.ICO is taken by "
         "another file of this run)\n"
         "icondeck: e/x-office-document-symbolic.png: named ODOCUM~2.ICO (ODOCUMEN.ICO is "
         "taken by another file of this run)\n",
         {"ODOCUMEN.ICO", "ODOCUM~1.ICO", "ODOCUM~2.ICO", "icondeck-sources.txt"}},
        {{"convert", "-o", "bax", "a/SAME.ICO", "b/SAME.ICO"},
         "icondeck: b/SAME.ICO: named SAME~1.BAX (SAME.BAX is taken by another file of this "
         "run)\n",
         {"SAME.BAX", "SAME~1.BAX"}},
        {{"export", "-o", "png", "ADD.ICO", "ADD.BAX"},
         "icondeck: ADD.BAX: named ADD~1.png (ADD.png is taken by another file of this run)\n",
         {"ADD.png", "ADD~1.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        for (int run_number = 1; run_number <= 2; ++run_number) {
            SCOPED_TRACE(run_number);
            const ToolRun run = RunTool(c.args);
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(NamesIn(c.args[2]), c.written);
        }
        // -q leaves the notes out, not the names.
        std::vector<std::string> quiet = c.args;
        quiet.insert(quiet.begin() + 1, "-q");
        EXPECT_EQ(RunTool(quiet).err, "");
        EXPECT_EQ(NamesIn(c.args[2]), c.written);
    }
    EXPECT_EQ(IconColours(dir.Read("icons/ODOCUMEN.ICO")), Solid(1));
    EXPECT_EQ(IconColours(dir.Read("icons/ODOCUM~1.ICO")), Solid(2));
    EXPECT_EQ(IconColours(dir.Read("icons/ODOCUM~2.ICO")), Solid(4));
    EXPECT_TRUE(SameBaxFile(dir.Read("bax/SAME.BAX"), BaxBytes(IconColours(MakeIcon(1)))));
    EXPECT_TRUE(SameBaxFile(dir.Read("bax/SAME~1.BAX"), BaxBytes(IconColours(MakeIcon(2)))));
    EXPECT_EQ(ReadPng("png/ADD.png").indices, IconColours(MakeIcon(3)));
    EXPECT_EQ(ReadPng("png/ADD~1.png").indices, IconColours(MakeIcon(4)));
}

// Every tool replaces its output from an earlier run whole, as Make expects
// of a rebuild, and keeps it with -n.
TEST(RunNames, AnOutputFromBeforeTheRunIsReplacedOrKeptWithNoClobber) {
    TempDir dir;
    dir.Write("duck.png", SolidPng(12));
    dir.Write("DUCK.ICO", MakeIcon(7));
    struct Case {
        std::vector<std::string> args;
        const char* output;
    };
    const Case cases[] = {
        {{"import", "-o", "out", "duck.png"}, "out/DUCK.ICO"},
        {{"convert", "-o", "out", "DUCK.ICO"}, "out/DUCK.BAX"},
        {{"export", "-o", "out", "DUCK.ICO"}, "out/DUCK.png"},
    };
    fs::create_directory("out");
    const std::vector<std::uint8_t> stale = {'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ASSERT_EQ(RunTool(c.args).status, 0);
        dir.Write(c.output, stale);
        std::vector<std::string> keep = c.args;
        keep.insert(keep.begin() + 1, "-n");
        const ToolRun kept = RunTool(keep);
        EXPECT_EQ(kept.status, 0);
        EXPECT_EQ(kept.err + kept.out, "");
        EXPECT_EQ(dir.Read(c.output), stale);
        const ToolRun replaced = RunTool(c.args);
        EXPECT_EQ(replaced.status, 0);
        EXPECT_EQ(replaced.err, "");
        const auto written = dir.Read(c.output);
        EXPECT_TRUE(written.size() > stale.size()) << written.size();
    }
}

// Importing an .ico where it lies would make its own name: the input is
// never replaced, the icon goes to the next alias.
TEST(RunNames, AnInputOfTheRunIsNeverReplaced) {
    TempDir dir;
    const std::vector<std::uint8_t> source = MakeIcon(9);
    dir.Write("FOLDER.ICO", source);
    const ToolRun run = RunTool({"import", "FOLDER.ICO"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "icondeck: FOLDER.ICO: named FOLDER~1.ICO (FOLDER.ICO is taken by another file of "
              "this run)\n");
    EXPECT_EQ(dir.Read("FOLDER.ICO"), source);
    EXPECT_EQ(dir.Read("FOLDER~1.ICO").size(), 766u);
    // Asked for by name, it is refused rather than replaced.
    const ToolRun named = RunTool({"import", "-o", "FOLDER.ICO", "FOLDER.ICO"});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err,
              "icondeck: FOLDER.ICO: FOLDER.ICO: is an input of this run; not replaced\n");
    EXPECT_EQ(dir.Read("FOLDER.ICO"), source);
}

// Two imports into one folder: the second keeps every icon of the first
// and gives its own pictures free names, said on stderr; the record in the
// folder names each icon's picture, and a second run of the same import
// gives the same names and replaces them.
TEST(RunNames, ASecondImportKeepsTheIconsOfAnother) {
    TempDir dir;
    fs::create_directories("tango");
    fs::create_directories("adwaita");
    dir.Write("tango/document-open.png", SolidPng(1));
    dir.Write("tango/edit-copy.png", SolidPng(2));
    dir.Write("adwaita/document-open.png", SolidPng(3));
    dir.Write("adwaita/edit-copy.png", SolidPng(4));
    fs::create_directories("deck");
    dir.Write("deck/DUCK.ICO", MakeIcon(5));  // the user's own
    dir.Write("duck.png", SolidPng(6));

    ASSERT_EQ(RunTool({"import", "-o", "deck", "tango/document-open.png", "tango/edit-copy.png",
                       "duck.png"})
                  .err,
              "icondeck: duck.png: named DUCK~1.ICO (DUCK.ICO is taken by another file)\n");
    const std::vector<std::string> second = {
        "import", "-v", "-o", "deck", "adwaita/document-open.png", "adwaita/edit-copy.png"};
    for (int run_number = 1; run_number <= 2; ++run_number) {
        SCOPED_TRACE(run_number);
        const ToolRun run = RunTool(second);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err,
                  "icondeck: adwaita/document-open.png: named DOCUOP~1.ICO (DOCUOPEN.ICO is "
                  "taken by another file)\n"
                  "icondeck: adwaita/edit-copy.png: named EDITCO~1.ICO (EDITCOPY.ICO is taken by "
                  "another file)\n");
        EXPECT_EQ(run.out,
                  "adwaita/document-open.png -> deck/DOCUOP~1.ICO\n"
                  "adwaita/edit-copy.png -> deck/EDITCO~1.ICO\n"
                  "deck/icondeck-sources.txt: the names and sources of 5 icons\n");
        EXPECT_EQ(NamesIn("deck"), (std::vector<std::string>{
                                       "DOCUOPEN.ICO", "DOCUOP~1.ICO", "DUCK.ICO", "DUCK~1.ICO",
                                       "EDITCOPY.ICO", "EDITCO~1.ICO", "icondeck-sources.txt"}));
        EXPECT_EQ(IconColours(dir.Read("deck/DOCUOPEN.ICO")), Solid(1));
        EXPECT_EQ(IconColours(dir.Read("deck/EDITCOPY.ICO")), Solid(2));
        EXPECT_EQ(IconColours(dir.Read("deck/DOCUOP~1.ICO")), Solid(3));
        EXPECT_EQ(IconColours(dir.Read("deck/EDITCO~1.ICO")), Solid(4));
        EXPECT_EQ(dir.Read("deck/DUCK.ICO"), MakeIcon(5));
        EXPECT_EQ(IconColours(dir.Read("deck/DUCK~1.ICO")), Solid(6));
    }
    const std::string here = fs::current_path().string();
    EXPECT_EQ(ReadText("deck/icondeck-sources.txt"),
              "# icondeck import: each icon's name and the picture it was made from\n"
              "DOCUOPEN.ICO\t" +
                  here +
                  "/tango/document-open.png\n"
                  "DOCUOP~1.ICO\t" +
                  here +
                  "/adwaita/document-open.png\n"
                  "DUCK~1.ICO\t" +
                  here +
                  "/duck.png\n"
                  "EDITCOPY.ICO\t" +
                  here +
                  "/tango/edit-copy.png\n"
                  "EDITCO~1.ICO\t" +
                  here + "/adwaita/edit-copy.png\n");
    // The same picture from another directory is the same source: replaced.
    fs::current_path("tango");
    ASSERT_EQ(RunTool({"import", "-o", "../deck", "document-open.png"}).err, "");
    fs::current_path("..");
    EXPECT_EQ(NamesIn("deck").size(), 7u);
    // An icon removed since leaves the record at the next import.
    fs::remove("deck/DUCK~1.ICO");
    ASSERT_EQ(RunTool({"import", "-o", "deck", "tango/edit-copy.png"}).err, "");
    EXPECT_EQ(ReadText("deck/icondeck-sources.txt").find("DUCK~1.ICO"), std::string::npos);
    EXPECT_NE(ReadText("deck/icondeck-sources.txt").find("EDITCO~1.ICO"), std::string::npos);
    // A record file that is no record of ours is never replaced: every file
    // there counts as somebody else's.
    fs::create_directories("other");
    dir.Write("other/icondeck-sources.txt", std::string_view("my notes\n"));
    dir.Write("other/EDITCOPY.ICO", MakeIcon(7));
    EXPECT_EQ(RunTool({"import", "-q", "-o", "other", "tango/edit-copy.png"}).status, 0);
    EXPECT_EQ(ReadText("other/icondeck-sources.txt"), "my notes\n");
    EXPECT_EQ(dir.Read("other/EDITCOPY.ICO"), MakeIcon(7));
    EXPECT_EQ(IconColours(dir.Read("other/EDITCO~1.ICO")), Solid(2));
}

// Every source is one line of the record, whatever its name holds, and
// reads back as it was.
TEST(RunNames, TheRecordHoldsEverySourceOnOneLine) {
    struct Case {
        std::string source;
        std::string line;
    };
    const Case cases[] = {
        {"/p/duck.png", "/p/duck.png"},
        {"/p/tab\there.png", "/p/tab\\there.png"},
        {"/p/new\nline.png", "/p/new\\nline.png"},
        {"/p/back\\slash.png", "/p/back\\\\slash.png"},
        {"/p/\x1b]0;X\x07.png", "/p/\\x1B]0;X\\x07.png"},
        {"/p/caf\xC3\xA9.png", "/p/caf\xC3\xA9.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(subcommand::EscapedField(c.source), c.line);
        EXPECT_EQ(subcommand::UnescapedField(c.line), c.source);
    }
    // What a hand-edited record may hold reads as plainly as it can.
    const Case edited[] = {
        {"/p/end\\", "/p/end\\"},   {"/p/x4", "/p/\\x4"},          {"/p/x4g.png", "/p/\\x4g.png"},
        {"/p/q.png", "/p/\\q.png"}, {"/p/\x01\\", "/p/\\x01\\\\"},
    };
    for (const Case& c : edited) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(subcommand::UnescapedField(c.line), c.source);
    }
}

// A deck file is written only over a file stored under its own 8.3 name
// (case ignored): a name that is only another file's alias is made as a
// file of its own, and the long-named file keeps its data. A PNG is no
// deck file: its name counts case.
TEST(RunNames, NoWriterReachesAFileStoredUnderAnotherName) {
    const std::vector<std::uint8_t> users = {'u', 's', 'e', 'r'};
    struct Case {
        const char* what;
        std::vector<std::string> files;  // made with the user's bytes, or an icon for .ico
        std::vector<std::string> args;
        const char* written;  // the new file
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"export of an icon shown under an alias",
         {"d/x-office-document.ico", "d/x-office-document.png"},
         {"export", "d/x-office-document.ico"},
         "d/X-OFFI~1.png",
         {"d/x-office-document.png"}},
        {"export beside a case twin",
         {"WIZ.ICO", "wiz.png"},
         {"export", "WIZ.ICO"},
         "WIZ.png",
         {"wiz.png"}},
        {"export -o beside a case twin",
         {"icons/HOME.ICO", "pics/home.png"},
         {"export", "-o", "pics", "icons/HOME.ICO"},
         "pics/HOME.png",
         {"pics/home.png"}},
        {"convert to an alias of a long-named .BAX",
         {"my-drawing-one.ico", "my-drawing-two.ico", "my-drawing-two.bax"},
         {"convert", "my-drawing-one.ico"},
         "MY-DRA~1.BAX",
         {"my-drawing-two.bax"}},
        {"convert -n to an alias of a long-named .BAX",
         {"my-drawing-one.ico", "my-drawing-two.ico", "my-drawing-two.bax"},
         {"convert", "-n", "my-drawing-one.ico"},
         "MY-DRA~1.BAX",
         {"my-drawing-two.bax"}},
        {"convert over a case twin",
         {"DUCK.ICO", "duck.bax"},
         {"convert", "DUCK.ICO"},
         "duck.bax",
         {}},
        {"import beside a long-named icon",
         {"a/x-office.png", "b/x-office.png", "deck/x-office-address-book.ico"},
         {"import", "-o", "deck", "a/x-office.png", "b/x-office.png"},
         "deck/X-OFFI~2.ICO",
         {"deck/x-office-address-book.ico"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const std::string& file : c.files) {
            fs::create_directories(fs::path(file).parent_path().empty()
                                       ? fs::path(".")
                                       : fs::path(file).parent_path());
            if (file.ends_with(".ico") || file.ends_with(".ICO")) {
                dir.Write(file, MakeIcon(static_cast<int>(file.size())));
            } else if (file.ends_with("x-office.png")) {
                dir.Write(file, SolidPng(static_cast<int>(file[0] - 'a' + 1)));
            } else {
                dir.Write(file, users);
            }
        }
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(dir.Exists(c.written)) << run.err;
        EXPECT_GT(dir.Read(c.written).size(), users.size());
        for (const std::string& file : c.kept) {
            EXPECT_TRUE(file.ends_with(".ico")
                            ? dir.Read(file) == MakeIcon(static_cast<int>(file.size()))
                            : dir.Read(file) == users)
                << file;
        }
        // No second name that differs only in case.
        if (std::string(c.written) == "duck.bax") {
            EXPECT_FALSE(dir.Exists("DUCK.BAX"));
        }
    }
}

// An input is known by the file it is: reached through a link or a hard
// link into the output directory, it is never replaced by its own import.
TEST(RunNames, AnInputReachedByAnotherNameIsNeverReplaced) {
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        TempDir dir;
        fs::create_directories("src");
        fs::create_directories("deck");
        dir.Write("deck/LOGO.ICO", MakeIcon(4));
        if (hard) {
            fs::create_hard_link("deck/LOGO.ICO", "src/logo.ico");
        } else {
            fs::create_symlink("../deck/LOGO.ICO", "src/logo.ico");
        }
        const ToolRun run = RunTool({"import", "-o", "deck", "src/logo.ico"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(dir.Read("deck/LOGO.ICO"), MakeIcon(4));
        EXPECT_TRUE(dir.Exists("deck/LOGO~1.ICO")) << run.err;
        const ToolRun named = RunTool({"import", "-o", "deck/LOGO.ICO", "src/logo.ico"});
        EXPECT_EQ(named.status, 1);
        EXPECT_EQ(dir.Read("deck/LOGO.ICO"), MakeIcon(4));
    }
}

// A batch whose output directory is moved away, and a new one made in its
// place, goes on into the new one: the path is followed, not the folder.
TEST(RunNames, ABatchFollowsItsOutputDirectorysPath) {
    TempDir dir;
    fs::create_directories("deck");
    ToolOptions options;
    options.out_dir = (fs::current_path() / "deck").string() + "/";
    options.out_dir_as_given = "deck/";
    options.quiet = true;
    subcommand::ProgressLine progress;
    RunOutputs outputs(options, progress);
    const auto output = [](const char* base) {
        Output o;
        o.bytes = MakeIcon(1);
        o.base = base;
        o.extension = "ICO";
        return o;
    };
    outputs.Write("one", output("ONE"));
    fs::rename("deck", "moved");
    fs::create_directories("deck");
    {
        const directory_names::BatchStep step;
        outputs.Write("two", output("TWO"));
    }
    fs::remove_all("moved");
    {
        const directory_names::BatchStep step;
        outputs.Write("three", output("THREE"));
    }
    EXPECT_EQ(NamesIn("deck"), (std::vector<std::string>{"THREE.ICO", "TWO.ICO"}));
}

// The real command with its stdout closed (>&-), or writing into a pipe
// whose reader has already gone (as after "| head -1" has its line): what it
// makes of the files it was given, its status and what it says on stderr.
// The reader is gone before the command starts, so the first line it writes
// meets the broken pipe, however fast the machine is.
struct CommandRun {
    int status = -1;
    std::string err;
};
CommandRun RunCommandLine(std::vector<std::string> args, bool close_stdout) {
    int err_pipe[2];
    int out_pipe[2];
    EXPECT_EQ(pipe(err_pipe), 0);
    EXPECT_EQ(pipe(out_pipe), 0);
    close(out_pipe[0]);
    out_pipe[0] = -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err_pipe[1], 2);
        if (close_stdout) {
            close(1);
        } else {
            dup2(out_pipe[1], 1);
        }
        for (const int fd : {err_pipe[0], err_pipe[1], out_pipe[1]}) close(fd);
        std::vector<char*> argv = {const_cast<char*>(ICONDECK_BINARY)};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err_pipe[1]);
    close(out_pipe[1]);
    CommandRun run;
    char buffer[4096];
    for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, n);
    close(err_pipe[0]);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return run;
}

// An output to a stream that was closed is a failure; a reader that has
// gone stops the run at once, leaving what is written whole.
TEST(ToolOptions, AClosedOrBrokenStandardOutputIsAFailure) {
    TempDir dir;
    dir.Write("DUCK.ICO", MakeIcon(3));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"convert", "-o", "-", "DUCK.ICO"},
          std::vector<std::string>{"export", "-o", "-", "DUCK.ICO"},
          std::vector<std::string>{"--help"}, std::vector<std::string>{"import", "--help"}}) {
        SCOPED_TRACE(args.back());
        const CommandRun run = RunCommandLine(args, true);
        EXPECT_EQ(run.status, 1);
    }
    EXPECT_FALSE(dir.Exists("DUCK.BAX"));
    // "icondeck help SUBCOMMAND" is that subcommand's --help.
    EXPECT_EQ(RunCommandLine({"help", "import"}, true).status, 1);

    std::vector<std::string> many = {"convert", "-v", "-o", "bax"};
    for (int i = 0; i < 200; ++i) {
        const std::string name = "I" + std::to_string(i) + ".ICO";
        dir.Write(name, MakeIcon(i));
        many.push_back(name);
    }
    const CommandRun run = RunCommandLine(many, false);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("icondeck: write error: Broken pipe\n"), std::string::npos) << run.err;
    // The first -v line follows the first file's write: nothing after it.
    const std::vector<std::string> written = NamesIn("bax");
    EXPECT_LE(written.size(), 1u);
    for (const std::string& name : written) EXPECT_EQ(dir.Read("bax/" + name).size(), 671u);
}

// A name's control characters never reach the terminal; -o names a
// directory only when it ends in '/' or has no extension.
TEST(ToolOptions, NamesAreShownSafelyAndOutputsNamedAsTheyAre) {
    TempDir dir;
    const std::string hostile = "a\x1b]0;X\x07.png";
    dir.Write(hostile, std::string_view("not a picture"));
    const ToolRun run = RunTool({"import", hostile});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("icondeck: a?]0;X?.png: "), std::string::npos) << run.err;

    dir.Write("a.png", SolidPng(2));
    const ToolRun refused = RunTool({"import", "a.png", "-o", "icon.png"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(fs::exists("icon.png"));
    EXPECT_EQ(RunTool({"import", "a.png", "-o", "deck"}).status, 0);
    EXPECT_TRUE(dir.Exists("deck/A.ICO"));
    EXPECT_EQ(RunTool({"import", "a.png", "-o", "icons.d/"}).status, 0);
    EXPECT_TRUE(dir.Exists("icons.d/A.ICO"));
    EXPECT_EQ(RunTool({"import", "a.png", "-o", "one.ico"}).status, 0);
    EXPECT_EQ(dir.Read("one.ico").size(), 766u);
}

// Beside its case twin, a file is read as itself and named after its own
// reported name or alias, never after the twin's.
TEST(RunNames, ToolsReadTheFileThatWasNamed) {
    TempDir dir;
    dir.Write("X.ICO", MakeIcon(5));
    dir.Write("x.ico", MakeIcon(6));  // one of the two is shown as X~1.ICO
    struct Case {
        const char* tool;
        const char* file;
        std::vector<std::uint8_t> icon;
    };
    const Case cases[] = {{"export", "x.ico", MakeIcon(6)},
                          {"export", "X.ICO", MakeIcon(5)},
                          {"convert", "x.ico", MakeIcon(6)},
                          {"convert", "X.ICO", MakeIcon(5)}};
    std::vector<std::string> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.file);
        const fs::path out = std::string(c.tool) + "-" + c.file;
        const ToolRun run = RunTool({c.tool, "-o", out.string() + "/", c.file});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> written = NamesIn(out);
        ASSERT_EQ(written.size(), 1u);
        names.push_back(written[0].substr(0, written[0].find('.')));
        const auto bytes = dir.Read((out / written[0]).string());
        if (std::string(c.tool) == "export") {
            EXPECT_EQ(ReadPng(out / written[0]).indices, IconColours(c.icon));
        } else {
            EXPECT_TRUE(SameBaxFile(bytes, BaxBytes(IconColours(c.icon))));
        }
    }
    // Each file under its own name, the same for both tools.
    EXPECT_NE(names[0], names[1]);
    EXPECT_EQ(names[0], names[2]);
    EXPECT_EQ(names[1], names[3]);
}

// -o FILE for one input (the tool's extension in any case), - for standard
// input, -o - for standard output.
TEST(ToolOptions, OutputFileAndStandardStreams) {
    TempDir dir;
    dir.Write("duck.png", SolidPng(12));
    dir.Write("DUCK.ICO", MakeIcon(7));
    const std::vector<std::uint8_t> expected_bax = BaxBytes(IconColours(MakeIcon(7)));

    EXPECT_EQ(RunTool({"import", "-o", "My Duck.ico", "duck.png"}).status, 0);
    EXPECT_EQ(IconColours(dir.Read("My Duck.ico")), Solid(12));
    EXPECT_EQ(RunTool({"convert", "--output=deck.bax", "DUCK.ICO"}).status, 0);
    EXPECT_TRUE(SameBaxFile(dir.Read("deck.bax"), expected_bax));
    EXPECT_EQ(RunTool({"export", "-o", "shown.PNG", "DUCK.ICO"}).status, 0);
    EXPECT_EQ(ReadPng("shown.PNG").indices, IconColours(MakeIcon(7)));

    const ToolRun piped = RunTool({"convert", "-o", "-", "-"}, MakeIcon(7));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(
        SameBaxFile(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()), expected_bax));
    const ToolRun imported = RunTool({"import", "-o", "-", "-"}, dir.Read("duck.png"));
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(IconColours(std::vector<std::uint8_t>(imported.out.begin(), imported.out.end())),
              Solid(12));
    // A .BAX from standard input is shown by its length, as a .BAX.
    EXPECT_EQ(RunTool({"export", "-o", "block.png", "-"}, expected_bax).status, 0);
    EXPECT_EQ(ReadPng("block.png").indices, IconColours(MakeIcon(7)));

    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case refused[] = {
        {{"import", "-o", "both.ico", "duck.png", "duck.png"},
         "icondeck import: -o both.ico is one file, for one input only\n"},
        {{"convert", "-o", "-", "DUCK.ICO", "DUCK.ICO"},
         "icondeck convert: -o - is one file, for one input only\n"},
        {{"export", "-"}, "icondeck export: standard input (-) needs -o FILE or -o -\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args[0]);
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err + "Try 'icondeck " + c.args[0] + " --help'.\n");
    }
    EXPECT_FALSE(dir.Exists("both.ico"));
    // An -o of the extension that is a directory stays a directory.
    fs::create_directory("old.png");
    EXPECT_EQ(RunTool({"export", "-o", "old.png", "DUCK.ICO"}).status, 0);
    EXPECT_TRUE(dir.Exists("old.png/DUCK.png"));
}

// -v lists every file written, on stdout; without it nothing is said.
TEST(ToolOptions, VerboseListsEveryFileWritten) {
    TempDir dir;
    dir.Write("A.ICO", MakeIcon(1));
    dir.Write("B.ICO", MakeIcon(2));
    EXPECT_EQ(RunTool({"convert", "A.ICO", "B.ICO"}).out, "");
    const ToolRun run = RunTool({"convert", "-v", "-o", "out", "A.ICO", "B.ICO"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "A.ICO -> out/A.BAX\nB.ICO -> out/B.BAX\n");
    // With the output on stdout, the list goes to stderr.
    const ToolRun piped = RunTool({"export", "-v", "-o", "-", "-"}, MakeIcon(1));
    EXPECT_EQ(piped.err, "- -> standard output\n");
    EXPECT_EQ(piped.out.substr(1, 3), "PNG");
}

TEST(ToolOptions, EverySubcommandTellsItsVersionAndChecksItsStdout) {
    for (const char* tool : {"convert", "export", "import", "thumbnail"}) {
        SCOPED_TRACE(tool);
        for (const char* option : {"--version", "-V"}) {
            const ToolRun run = RunTool({tool, option});
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, std::string("icondeck ") + ICONDECK_VERSION + "\n");
        }
        // Help that cannot be written is a failure, as the main help's is.
        const int full = open("/dev/full", O_WRONLY);
        ASSERT_GE(full, 0);
        std::fflush(stdout);
        const int saved = dup(1);
        dup2(full, 1);
        std::vector<std::string> args = {tool, "--help"};
        std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
        ::testing::internal::CaptureStderr();
        const int status = RunSubcommand(2, argv.data());
        const std::string err = ::testing::internal::GetCapturedStderr();
        dup2(saved, 1);
        close(saved);
        close(full);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, "icondeck: write error: No space left on device\n");
    }
}

// One wording for an unknown option and one for a missing value, whatever
// way the option was typed.
TEST(ToolOptions, UnknownOptionsAreNamedAsTyped) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string complaint;
    };
    const Case cases[] = {
        {{"import", "-x", "a.png"}, "unknown option '-x'"},
        {{"import", "-qz", "a.png"}, "unknown option '-z'"},
        {{"import", "--verbose", "-z", "a.png"}, "unknown option '-z'"},
        {{"import", "--frob=3", "a.png"}, "unknown option '--frob'"},
        {{"export", "a.ICO", "--output"}, "option '--output' needs a value"},
        {{"export", "a.ICO", "-qo"}, "option '-o' needs a value"},
        {{"thumbnail", "--size", "0", "a.BAX", "a.png"},
         "size '0' is not a whole number from 1 to 4096"},
        {{"thumbnail", "a.BAX", "a.png"}, "--size N is needed"},
        {{"thumbnail", "--size", "64", "a.BAX"}, "a .BAX file and the PNG to write are needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "icondeck " + c.args[0] + ": " + c.complaint + "\nTry 'icondeck " +
                               c.args[0] + " --help'.\n");
    }
}

// What a run writes to a terminal's stderr (a pseudo-terminal here), with
// its progress line shown from the start of a batch.
std::string TerminalErr(std::vector<std::string> args) {
    int master = -1;
    int slave = -1;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(slave, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    RunSubcommand(static_cast<int>(args.size()), argv.data(), std::chrono::milliseconds(0));
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(slave);
    std::string text;
    char chunk[4096];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    close(master);
    return text;
}

// On a terminal a batch keeps one line up to date in place and erases it;
// -q shows none, nor does a stderr that is no terminal.
TEST(ToolOptions, ProgressIsOneLineInPlaceOnATerminalOnly) {
    TempDir dir;
    std::vector<std::string> files;
    for (int n = 0; n < 3; ++n) {
        files.push_back("I" + std::to_string(n) + ".ICO");
        dir.Write(files.back(), MakeIcon(n));
    }
    std::vector<std::string> args = {"convert", "-o", "out"};
    args.insert(args.end(), files.begin(), files.end());
    const std::string shown = TerminalErr(args);
    std::vector<std::string> quiet = args;
    quiet.insert(quiet.begin() + 1, "-q");
    const std::string quiet_shown = TerminalErr(quiet);
    const ToolRun piped = RunTool(args);

    // The first count and the last, each from the line's start; the line is
    // erased at the end, and no newline is left behind.
    EXPECT_NE(shown.find("\rconvert: 1 of 3\x1b[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rconvert: 3 of 3\x1b[K"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
    EXPECT_EQ(quiet_shown, "");
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(subcommand::GroupedNumber(10000), "10,000");
    EXPECT_EQ(subcommand::GroupedNumber(3512), "3,512");
    EXPECT_EQ(subcommand::GroupedNumber(999), "999");
    EXPECT_EQ(subcommand::GroupedNumber(1234567), "1,234,567");
}

// A report during a batch takes the line's place and the count goes on
// below it.
TEST(ToolOptions, AReportOnATerminalErasesTheProgressLineFirst) {
    TempDir dir;
    dir.Write("A.ICO", MakeIcon(1));
    dir.Write("SHORT.ICO", std::vector<std::uint8_t>(10, 0));
    dir.Write("C.ICO", MakeIcon(3));
    const std::string shown = TerminalErr({"convert", "A.ICO", "SHORT.ICO", "C.ICO"});
    // A terminal turns "\n" into "\r\n".
    EXPECT_NE(shown.find("\rconvert: 1 of 3\x1b[K\r\x1b[Kicondeck: SHORT.ICO: not a file the "
                         "deck shows: 10 bytes (766 or 671 expected)\r\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\r\x1b[Kconvert: 2 written, 1 failed\r\n"), std::string::npos) << shown;
}

// Pictures decoded by workers, side by side: the count still goes up one
// line in place, and the only line written is the report of the picture
// that failed, in its turn; nothing a worker says reaches the terminal.
TEST(ToolOptions, ImportsWorkersKeepTheProgressLineOneLine) {
    TempDir dir;
    std::vector<std::string> args = {"import", "-j", "3", "-o", "out"};
    for (int n = 0; n < 6; ++n) {
        args.push_back("I" + std::to_string(n) + ".ICO");
        dir.Write(args.back(), MakeIcon(n));
        if (n == 3) {
            args.push_back("broken.svg");
            dir.Write("broken.svg", std::string_view("<svg xmlns='http://www.w3.org/2000/svg'><g"));
        }
    }
    const std::string shown = TerminalErr(args);
    // The line is redrawn at most every 100 ms, so the count before the
    // report is any of the first ones.
    EXPECT_NE(shown.find(" of 7\x1b[K\r\x1b[Kicondeck: broken.svg: not a picture librsvg can "
                         "draw: "),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\rimport: 7 of 7\x1b[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r\x1b[Kimport: 6 written, 1 failed\r\n"), std::string::npos) << shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
}

// A current directory deeper than PATH_MAX: -o is made and written into
// there, by a name that holds from where the tool runs.
TEST(ToolOptions, AnOutputDirectoryIsMadeUnderADeepCurrentDirectory) {
    TempDir dir;
    dir.Write("DUCK.ICO", MakeIcon(8));
    const fs::path icon = dir.Path() / "DUCK.ICO";
    const std::string step(200, 'd');
    int depth = 0;
    for (; depth < 25; ++depth) {
        ASSERT_EQ(mkdir(step.c_str(), 0755), 0);
        ASSERT_EQ(chdir(step.c_str()), 0);
    }
    ASSERT_GT(static_cast<std::size_t>(depth) * (step.size() + 1),
              static_cast<std::size_t>(PATH_MAX));
    const ToolRun run = RunTool({"convert", "-o", "made", icon.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat st;
    EXPECT_EQ(stat("made/DUCK.BAX", &st), 0);
    EXPECT_EQ(st.st_size, 671);
    // Back out by steps; the tree's path is too long for one removal.
    unlink("made/DUCK.BAX");
    rmdir("made");
    for (; depth > 0; --depth) {
        ASSERT_EQ(chdir(".."), 0);
        ASSERT_EQ(rmdir(step.c_str()), 0);
    }
}

}  // namespace
}  // namespace icondeck::testing
