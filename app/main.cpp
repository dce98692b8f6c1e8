// The icondeck command: help, version and the tools run in this process,
// which opens no window and maps no display library; any other command line
// is the browser's, and this process becomes the browser program with the
// same arguments.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/browser/command_line.h"
#include "app/tools/subcommands.h"
#include "platform/platform.h"
#include "platform/program_directory.h"

#ifndef ICONDECK_BROWSER_FROM_BINDIR
#error \
    "ICONDECK_BROWSER_FROM_BINDIR (the installed browser, relative to the bin directory) must be defined"
#endif

extern char** environ;

namespace {

// What a shell answers for a program that cannot be run.
constexpr int kCannotRunStatus = 126;
constexpr int kNotFoundStatus = 127;

constexpr char kBrowserName[] = "icondeck-browser";

bool IsPlainFile(const std::string& path) {
    struct stat about;
    return stat(path.c_str(), &about) == 0 && S_ISREG(about.st_mode);
}

// The browser program, looked for only where this program's own file lies,
// so that nothing from outside (PATH, the environment, the working directory)
// chooses what runs: where the install puts it, relative to the bin
// directory, else beside this program, as in the build tree.
std::optional<std::string> BrowserProgram() {
    const std::optional<std::string> here = icondeck::platform::ProgramDirectory();
    if (!here) return std::nullopt;
    for (const std::string& path :
         {*here + "/" + ICONDECK_BROWSER_FROM_BINDIR, *here + "/" + kBrowserName}) {
        if (IsPlainFile(path)) return path;
    }
    return std::nullopt;
}

// Runs the browser program in place of this one, with the same arguments and
// environment; returns only when it could not be run.
int RunBrowser(char** argv) {
    const std::optional<std::string> browser = BrowserProgram();
    if (!browser) {
        std::fprintf(stderr, "icondeck: cannot find the browser program %s\n", kBrowserName);
        return kNotFoundStatus;
    }
    execve(browser->c_str(), argv, environ);
    const int reason = errno;
    std::fprintf(stderr, "icondeck: cannot run %s: %s\n", browser->c_str(), std::strerror(reason));
    return reason == ENOENT ? kNotFoundStatus : kCannotRunStatus;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can open a file, a subcommand's included: a closed
    // standard stream must not lend its number to a file or the display
    // connection, which would then receive what is meant for the stream.
    icondeck::platform::SecureStandardStreams();
    if (argc > 1 && icondeck::IsSubcommandName(argv[1])) {
        return icondeck::RunSubcommand(argc - 1, argv + 1);
    }
    if (const std::optional<int> status = icondeck::AnswerHelpOrVersion(argc, argv)) {
        return *status;
    }
    return RunBrowser(argv);
}
