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

#include "app/browser/command_options.h"
#include "app/browser/desktop_notice.h"
#include "app/browser/start_file.h"
#include "app/browser/window_title.h"

namespace icondeck {

namespace {

// The one wording of an unknown option, the subcommands' too: the option as
// typed, "--name" without its value or "-c" even inside a cluster.
int UnknownOption(const char* typed) {
    // getopt leaves optopt 0 for a long option, the character for a short one.
    const std::string_view arg = typed;
    const std::string option = optopt == 0 ? std::string(arg.substr(0, arg.find('=')))
                                           : std::string("-") + static_cast<char>(optopt);
    std::fprintf(stderr, "%s: unknown option '%s'\n", kProgramName, Printable(option).c_str());
    return Complain();
}

// Into DIR, which must be a directory that can be read and entered.
bool EnterDirectory(const char* dir) {
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool entered = fd >= 0 && fchdir(fd) == 0;
    const int reason = errno;
    if (fd >= 0) close(fd);
    if (!entered) {
        TellOfStart(
            {std::string(kProgramName) + ": " + Printable(dir) + ": " + std::strerror(reason)});
    }
    return entered;
}

// Into the operand: a directory, or the directory of a file the listing
// admits, whose page is then the first shown. A file that is not admitted
// is said on stderr, and in a message window when stderr is not a terminal
// (a start from the desktop, whose stderr nobody reads); for a picture, with
// the command that makes a deck icon of it.
bool EnterOperand(const char* operand, BrowseStart& start) {
    struct stat st;
    if (stat(operand, &st) != 0 || S_ISDIR(st.st_mode)) return EnterDirectory(operand);
    const std::optional<std::string> refusal = EnterStartFile(operand, start);
    if (!refusal) return true;
    TellOfStart({std::string(kProgramName) + ": " + Printable(operand) + ": " + *refusal,
                 S_ISREG(st.st_mode) ? ImportAdvice(operand) : ""});
    return false;
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char** argv, BrowseStart& start) {
    OptionArguments arguments(argc, argv);
    const Asked asked = ReadOptions(arguments);
    if (asked == Asked::Unknown) return UnknownOption(arguments.Args()[optind - 1]);
    if (asked != Asked::Browse) return Answer(asked);
    start.whole_scales_only = arguments.integer_scale;
    const int count = arguments.Count();
    char** args = arguments.Args();
    const int operands = count - optind;
    if (operands > 1) {
        std::fprintf(stderr, "%s: extra operand '%s'\n", kProgramName,
                     Printable(args[optind + 1]).c_str());
        return Complain();
    }
    if (operands == 1 && !EnterOperand(args[optind], start)) return kUsageStatus;
    return std::nullopt;
}

}  // namespace icondeck
