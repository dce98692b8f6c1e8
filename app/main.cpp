// The icondeck command, which holds the headless tools: a first operand that
// names a subcommand runs it here, help and version are answered here, and
// any other command line becomes the browser program, which alone maps the
// window's libraries. So no tool pays for a display library, and the
// browser's start pays only for one exec.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/browser/command_options.h"
#include "app/tools/subcommands.h"
#include "process/process.h"
#include "sys/text_rules.h"

#ifndef ICONDECK_BROWSER_FROM_BINDIR
#error "ICONDECK_BROWSER_FROM_BINDIR (the installed browser, relative to bin) must be defined"
#endif

extern char** environ;

namespace {

// What a shell answers for a program that cannot be run.
constexpr int kCannotRunStatus = 126;
constexpr int kNotFoundStatus = 127;
constexpr int kUsageStatus = 2;
constexpr char kHelpCommand[] = "help";

constexpr char kBrowserName[] = "icondeck-browser";

// The browser program, looked for only where this program's own file lies,
// so that nothing from outside (PATH, the environment, the working
// directory) chooses what runs: where the install puts it, relative to the
// bin directory, else beside this program, as in the build tree.
std::optional<std::string> FindBrowser() {
    const std::optional<std::string> own = icondeck::process::ProgramPath();
    if (!own) return std::nullopt;
    const std::string directory = icondeck::process::DirectoryOf(*own);
    for (const char* name : {ICONDECK_BROWSER_FROM_BINDIR, kBrowserName}) {
        std::string path = directory + "/" + name;
        struct stat about;
        if (stat(path.c_str(), &about) == 0 && S_ISREG(about.st_mode)) return path;
    }
    return std::nullopt;
}

// Runs the browser program in place of this one, with the same arguments and
// environment; returns only when it could not be run.
int RunBrowser(char** argv) {
    const std::optional<std::string> browser = FindBrowser();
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
    icondeck::process::SecureStandardStreams();
    if (argc > 1 && icondeck::IsSubcommandName(argv[1])) {
        return icondeck::RunSubcommand(argc - 1, argv + 1);
    }
    // "icondeck help" and "icondeck help SUBCOMMAND" as --help says them.
    if (argc > 1 && std::strcmp(argv[1], kHelpCommand) == 0) {
        char help_option[] = "--help";
        if (argc == 3 && icondeck::IsSubcommandName(argv[2])) {
            char* tool_argv[] = {argv[2], help_option, nullptr};
            return icondeck::RunSubcommand(2, tool_argv);
        }
        if (argc == 2) {
            char* help_argv[] = {argv[0], help_option, nullptr};
            return icondeck::AnswerHelpOrVersion(2, help_argv);
        }
        std::fprintf(stderr, "icondeck help: no such subcommand '%s'\nTry 'icondeck --help'.\n",
                     icondeck::Printable(argv[2]).c_str());
        return kUsageStatus;
    }
    if (const int status = icondeck::AnswerHelpOrVersion(argc, argv); status >= 0) return status;
    return RunBrowser(argv);
}
