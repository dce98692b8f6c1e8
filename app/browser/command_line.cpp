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
#include "sys/dos_files/dos_names.h"

namespace icondeck {

namespace {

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

}  // namespace

std::optional<int> ReadCommandLine(int argc, char** argv, BrowseStart& start) {
    OptionArguments arguments(argc, argv);
    const Asked asked = ReadOptions(arguments);
    if (asked == Asked::Unknown) return UnknownOption(arguments.Args()[optind - 1]);
    if (asked != Asked::Browse) return Answer(asked);
    const int count = arguments.Count();
    char** args = arguments.Args();
    const int operands = count - optind;
    if (operands > 1) {
        std::fprintf(stderr, "%s: extra operand '%s'\n", kProgramName, args[optind + 1]);
        return Complain();
    }
    if (operands == 1 && !EnterOperand(args[optind], start)) return kUsageStatus;
    return std::nullopt;
}

}  // namespace icondeck
