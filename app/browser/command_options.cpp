/*
 * Reads the browser's options with getopt_long and prints the help, the version or the hint to try
 * --help. OptionArguments holds an argument array that getopt may permute, ReadOptions reduces it
 * to one Asked value, and Answer prints what that value asks for; AnswerHelpOrVersion chains the
 * three. The position reached is kept in getopt's global optind, so operands have to be taken from
 * the same OptionArguments after ReadOptions has returned Browse.
 */
#include "app/browser/command_options.h"

#include <getopt.h>

#include <initializer_list>

#include "process/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace icondeck {

namespace {

// The help is in two parts so that Answer can print kWindowKeysText between them. This part ends
// with an empty line and kUsageTail begins with one, so the key list carries none of its own.
constexpr char kUsageHead[] =
    "Usage: icondeck [--integer-scale] [DIR | FILE.ICO | FILE.BAX]\n"
    "       icondeck SUBCOMMAND [OPTION]... FILE...\n"
    "Browse the 32 x 32, 16-colour icons (*.ICO) of DIR, or of the current\n"
    "directory, 80 to a page in a window, and convert them into .BAX files.\n"
    "DIR becomes the current directory: TEMP.VLT and the .BAX files are made there.\n"
    "FILE.ICO or FILE.BAX browses the file's directory, its icons or its .BAX\n"
    "files, starting at the page that holds the file.\n"
    "\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "  --integer-scale  show the picture only at whole multiples of 640 x 480\n"
    "                   (otherwise it fills the window, scaled sharply)\n"
    "  --               end of the options: a DIR that begins with '-' may follow\n"
    "\n";

constexpr char kUsageTail[] =
    "\n"
    "Subcommands, which open no window (icondeck help SUBCOMMAND for each):\n"
    "  convert   .ICO files into .BAX files\n"
    "  export    .ICO or .BAX files into PNG pictures\n"
    "  import    pictures into .ICO files\n"
    "  thumbnail a .BAX file into a PNG of a given size, for file managers\n"
    "A first operand convert, export, import or thumbnail names the subcommand; a\n"
    "directory of that name is browsed as ./convert, ./export and so on.\n"
    "\n"
    "Exit status: 0 after ESC or the window's close button, 2 for a command line\n"
    "that cannot be followed, 255 after an error report, 128 + N after signal N,\n"
    "129 when the display is lost.\n";

// The value getopt gives for --integer-scale, which has no short form.
constexpr int kIntegerScaleOption = 256;

// With a null flag pointer getopt_long returns the last field of the row. 256 lies above every
// character code, so it cannot be mistaken for a short option. The row of zeros ends the table.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"integer-scale", no_argument, nullptr, kIntegerScaleOption},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

// A namespace-scope const is local to its file by default; the extern declaration in the header is
// what lets other files link to this one.
const char kWindowKeysText[] =
    "Keys in the window:\n"
    "  PAGE DOWN   the next page; after the last one, the first again\n"
    "  PAGE UP     the page before\n"
    "  HOME, END   the first page, the last page\n"
    "  CTRL+G      go to a page: type its number (the title shows it) and ENTER;\n"
    "              ESC, or a number that is no page, stays where it is\n"
    "  X           the next page; after the last one, the .BAX files\n"
    "  B           convert a cell into a .BAX file: type its number and ENTER,\n"
    "              or click the cell; ENTER on an empty box leaves it (ESC does not)\n"
    "  ESC, Q      quit (CTRL+Q too)\n"
    "  F1          this list of keys\n"
    "  ALT+ENTER   full screen on or off\n"
    "  F12         save a screenshot (icondeck-DATE-TIME.png) in the pictures folder\n"
    "  mouse wheel down as PAGE DOWN, up as PAGE UP\n"
    "Keys typed while a page is painted, or during the pause at the end of a\n"
    "listing, are discarded.\n";

OptionArguments::OptionArguments(int argc, char** argv) {
    // Room for the name, the arguments and the closing null, even for an
    // empty argv.
    const int given = argc > 0 ? argc : 1;
    // calloc zeroes the array, so the closing null is already there: an argc of 3 gives four
    // slots, the last one null, and an argc of 0 gives two, the name and the null.
    args_ = static_cast<char**>(std::calloc(static_cast<std::size_t>(given) + 1, sizeof(char*)));
    if (args_ == nullptr) {
        std::fprintf(stderr, "%s: out of memory\n", kProgramName);
        std::exit(kUsageStatus);
    }
    // Only the pointers are copied. The strings stay the caller's and must outlive this object,
    // and the destructor frees the array alone.
    for (int i = 1; i < argc; ++i) args_[i] = argv[i];
    args_[0] = const_cast<char*>(kProgramName);
    count_ = given;
}

OptionArguments::~OptionArguments() {
    std::free(args_);
}

Asked ReadOptions(OptionArguments& arguments) {
    // optind is global and keeps its value between parses, so it is set back to the first argument
    // for each new array.
    optind = 1;
    opterr = 0;
    for (;;) {
        switch (getopt_long(arguments.Count(), arguments.Args(), "hV", kOptions, nullptr)) {
            case -1:
                return Asked::Browse;
            case 'h':
                return Asked::Help;
            case 'V':
                return Asked::Version;
            case kIntegerScaleOption:
                arguments.integer_scale = true;
                // Leaves the switch, not the loop: the next option is read.
                break;
            default:
                return Asked::Unknown;
        }
    }
}

// Any value but Help prints the version, so callers must pass only Help or Version.
int Answer(Asked asked) {
    // A stdout that cannot take them (a closed pipe, a full disk) is a
    // failure, not a silent success.
    if (asked != Asked::Help) return process::PrintToStdout(process::VersionLine());
    for (const char* part : {kUsageHead, kWindowKeysText, kUsageTail}) {
        // The first part that fails ends the printing with its status.
        if (const int status = process::PrintToStdout(part); status != 0) return status;
    }
    return 0;
}

int Complain() {
    std::fprintf(stderr, "Try '%s --help'.\n", kProgramName);
    return kUsageStatus;
}

// The first deciding option wins: "--integer-scale --help" prints the help, while an unknown
// option before --help gives -1. The copy goes on return, and a noted integer_scale with it, so
// the caller's argv is still in its own order and has to be read again.
int AnswerHelpOrVersion(int argc, char** argv) {
    OptionArguments arguments(argc, argv);
    const Asked asked = ReadOptions(arguments);
    if (asked == Asked::Help || asked == Asked::Version) return Answer(asked);
    return -1;
}

}  // namespace icondeck
