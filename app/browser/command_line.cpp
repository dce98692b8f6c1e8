#include "app/browser/command_line.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sys/dos_names.h"

#ifndef ICONDECK_VERSION
#error "ICONDECK_VERSION (the project version) must be defined"
#endif

namespace icondeck {

namespace {

// The name in every complaint, whatever path the program was started by.
constexpr char kProgramName[] = "icondeck";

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
    "Subcommands, which open no window (icondeck SUBCOMMAND --help for each):\n"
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

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

int Complain() {
    std::fprintf(stderr, "Try '%s --help'.\n", kProgramName);
    return kUsageStatus;
}

// The one wording of an unknown option, the subcommands' too: the option as
// typed, "--name" without its value or "-c" even inside a cluster.
int UnknownOption(const char* typed) {
    // getopt leaves optopt 0 for a long option, the character for a short one.
    const std::string_view arg = typed;
    const std::string option = optopt == 0 ? std::string(arg.substr(0, arg.find('=')))
                                           : std::string("-") + static_cast<char>(optopt);
    std::fprintf(stderr, "%s: unknown option '%s'\n", kProgramName, option.c_str());
    return Complain();
}

// Help and version go to stdout; a stdout that cannot take them (a closed
// pipe, a full disk) is a failure, not a silent success.
int Print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgramName, std::strerror(errno));
        return 1;
    }
    return 0;
}

// Into DIR, which must be a directory that can be read and entered.
bool EnterDirectory(const char* dir) {
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool entered = fd >= 0 && fchdir(fd) == 0;
    const int reason = errno;
    if (fd >= 0) close(fd);
    if (!entered) std::fprintf(stderr, "%s: %s: %s\n", kProgramName, dir, std::strerror(reason));
    return entered;
}

bool HasExtension(std::string_view name, std::string_view upper_extension) {
    return name.size() > upper_extension.size() &&
           dos_names::UpperCase(name.substr(name.size() - upper_extension.size())) ==
               upper_extension;
}

// Into the operand: a directory, or the directory of a .ICO or .BAX file,
// whose page is then the first shown.
bool EnterOperand(const char* operand, BrowseStart& start) {
    struct stat st;
    if (stat(operand, &st) != 0 || S_ISDIR(st.st_mode)) return EnterDirectory(operand);
    const std::string_view path = operand;
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const bool ico = HasExtension(name, ".ICO");
    if (!S_ISREG(st.st_mode) || (!ico && !HasExtension(name, ".BAX"))) {
        std::fprintf(stderr, "%s: %s: neither a directory nor a .ICO or .BAX file\n", kProgramName,
                     operand);
        return false;
    }
    std::string dir = ".";
    if (slash == 0) {
        dir = "/";
    } else if (slash != std::string_view::npos) {
        dir = std::string(path.substr(0, slash));
    }
    if (!EnterDirectory(dir.c_str())) return false;
    start.view = ico ? BrowseMode::Ico : BrowseMode::Bax;
    start.entry = dos_names::UpperCase(name);
    return true;
}

// What the options ask for before the operands are looked at.
enum class Asked { Help, Version, Unknown, Browse };

// getopt names the program by argv[0] in its complaints; a copy carries the
// plain name. getopt may reorder the copy, never the caller's array.
struct Arguments {
    std::string name = kProgramName;
    std::vector<char*> args;
    int count = 0;

    Arguments(int argc, char** argv) : args(argv, argv + argc) {
        if (args.empty()) args.push_back(nullptr);
        args[0] = name.data();
        args.push_back(nullptr);
        count = static_cast<int>(args.size()) - 1;
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
};

// Every option decides the command line alone, so the first one read is
// the answer. getopt says nothing itself: an unknown option is worded by
// UnknownOption, as the subcommands word theirs. Without an option optind
// is left at the first operand.
Asked ReadOptions(Arguments& arguments) {
    optind = 1;
    opterr = 0;
    switch (getopt_long(arguments.count, arguments.args.data(), "hV", kOptions, nullptr)) {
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
    return Print(std::string(kProgramName) + " " + ICONDECK_VERSION + "\n");
}

}  // namespace

std::optional<int> AnswerHelpOrVersion(int argc, char** argv) {
    Arguments arguments(argc, argv);
    const Asked asked = ReadOptions(arguments);
    if (asked == Asked::Help || asked == Asked::Version) return Answer(asked);
    return std::nullopt;
}

std::optional<int> ReadCommandLine(int argc, char** argv, BrowseStart& start) {
    Arguments arguments(argc, argv);
    const Asked asked = ReadOptions(arguments);
    if (asked == Asked::Unknown) return UnknownOption(arguments.args[optind - 1]);
    if (asked != Asked::Browse) return Answer(asked);
    const int count = arguments.count;
    char** args = arguments.args.data();
    const int operands = count - optind;
    if (operands > 1) {
        std::fprintf(stderr, "%s: extra operand '%s'\n", kProgramName, args[optind + 1]);
        return Complain();
    }
    if (operands == 1 && !EnterOperand(args[optind], start)) return kUsageStatus;
    return std::nullopt;
}

}  // namespace icondeck
