#include "app/browser/command_options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef ICONDECK_VERSION
#error "ICONDECK_VERSION (the project version) must be defined"
#endif

namespace icondeck {

namespace {

constexpr char kUsage[] =
    "Usage: icondeck [DIR | FILE.ICO | FILE.BAX]\n"
    "       icondeck SUBCOMMAND [OPTION]... FILE...\n"
    "Browse the 32 x 32, 16-colour icons (*.ICO) of DIR, or of the current\n"
    "directory, 80 to a page in a window, and convert them into .BAX files.\n"
    "DIR becomes the current directory: TEMP.VLT and the .BAX files are made there.\n"
    "FILE.ICO or FILE.BAX browses the file's directory, its icons or its .BAX\n"
    "files, starting at the page that holds the file.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end of the options: a DIR that begins with '-' may follow\n"
    "\n"
    "Keys in the window:\n"
    "  PAGE DOWN   the next page; after the last one, the first again\n"
    "  PAGE UP     the page before\n"
    "  X           the next page; after the last one, the .BAX files\n"
    "  B           convert a cell into a .BAX file: type its number and ENTER,\n"
    "              or click the cell\n"
    "  ESC         quit\n"
    "  ALT+ENTER   full screen on or off\n"
    "  F12         save a screenshot (icondeck-DATE-TIME.png) in the directory\n"
    "  mouse wheel down as PAGE DOWN, up as PAGE UP\n"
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

constexpr char kVersionLine[] = "icondeck " ICONDECK_VERSION "\n";

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Help and version go to stdout; a stdout that cannot take them (a closed
// pipe, a full disk) is a failure, not a silent success.
int Print(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgramName, std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

OptionArguments::OptionArguments(int argc, char** argv) {
    // Room for the name, the arguments and the closing null, even for an
    // empty argv.
    const int given = argc > 0 ? argc : 1;
    args_ = static_cast<char**>(std::calloc(static_cast<std::size_t>(given) + 1, sizeof(char*)));
    if (args_ == nullptr) {
        std::fprintf(stderr, "%s: out of memory\n", kProgramName);
        std::exit(kUsageStatus);
    }
    for (int i = 1; i < argc; ++i) args_[i] = argv[i];
    args_[0] = const_cast<char*>(kProgramName);
    count_ = given;
}

OptionArguments::~OptionArguments() {
    std::free(args_);
}

Asked ReadOptions(OptionArguments& arguments) {
    optind = 1;
    opterr = 0;
    switch (getopt_long(arguments.Count(), arguments.Args(), "hV", kOptions, nullptr)) {
        case -1:
            return Asked::Browse;
        case 'h':
            return Asked::Help;
        case 'V':
            return Asked::Version;
        default:
            return Asked::Unknown;
    }
}

int Answer(Asked asked) {
    if (asked == Asked::Help) return Print(kUsage);
    return Print(kVersionLine);
}

int Complain() {
    std::fprintf(stderr, "Try '%s --help'.\n", kProgramName);
    return kUsageStatus;
}

int AnswerHelpOrVersion(int argc, char** argv) {
    OptionArguments arguments(argc, argv);
    const Asked asked = ReadOptions(arguments);
    if (asked == Asked::Help || asked == Asked::Version) return Answer(asked);
    return -1;
}

}  // namespace icondeck
