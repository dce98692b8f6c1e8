// The icondeck command: it answers help and version itself, loads the tools
// (icondeck-tools.so) into its own process for a subcommand, and becomes the
// browser program for any other command line. Itself it is plain C library
// calls only, so that it loads nothing but the C library before it knows
// which of them is wanted: the browser's start pays for no library of the
// tools, and no tool for a display library.
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/browser/command_options.h"
#include "app/tools/subcommand_names.h"
#include "platform/platform.h"
#include "platform/program_path.h"

#ifndef ICONDECK_BROWSER_FROM_BINDIR
#error "ICONDECK_BROWSER_FROM_BINDIR (the installed browser, relative to bin) must be defined"
#endif
#ifndef ICONDECK_TOOLS_FROM_BINDIR
#error "ICONDECK_TOOLS_FROM_BINDIR (the installed tools, relative to bin) must be defined"
#endif

extern char** environ;

namespace {

// What a shell answers for a program that cannot be run.
constexpr int kCannotRunStatus = 126;
constexpr int kNotFoundStatus = 127;
constexpr int kUsageStatus = 2;
constexpr char kHelpCommand[] = "help";

constexpr char kBrowserName[] = "icondeck-browser";
constexpr char kToolsName[] = "icondeck-tools.so";
// The tools' entry point: RunSubcommand, argv[0] the subcommand's name.
constexpr char kRunSubcommandSymbol[] = "icondeck_run_subcommand";
using RunSubcommandFunction = int(int, char**);

// Room for this program's path and a part's name after it.
constexpr std::size_t kPathRoom = 2 * PATH_MAX;

// One of the program's parts, looked for only where this program's own file
// lies, so that nothing from outside (PATH, the environment, the working
// directory) chooses what runs: where the install puts it, relative to the
// bin directory, else beside this program, as in the build tree. False when
// neither is there.
bool FindPart(const char* installed, const char* beside, char (&path)[kPathRoom]) {
    char own[kPathRoom];
    const std::ptrdiff_t directory = icondeck::platform::ProgramPathInto(own, sizeof own);
    if (directory < 0) return false;
    own[directory] = '\0';
    for (const char* name : {installed, beside}) {
        const int length = std::snprintf(path, sizeof path, "%s/%s", own, name);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof path) continue;
        struct stat about;
        if (stat(path, &about) == 0 && S_ISREG(about.st_mode)) return true;
    }
    return false;
}

// Runs the browser program in place of this one, with the same arguments and
// environment; returns only when it could not be run.
int RunBrowser(char** argv) {
    char browser[kPathRoom];
    if (!FindPart(ICONDECK_BROWSER_FROM_BINDIR, kBrowserName, browser)) {
        std::fprintf(stderr, "icondeck: cannot find the browser program %s\n", kBrowserName);
        return kNotFoundStatus;
    }
    execve(browser, argv, environ);
    const int reason = errno;
    std::fprintf(stderr, "icondeck: cannot run %s: %s\n", browser, std::strerror(reason));
    return reason == ENOENT ? kNotFoundStatus : kCannotRunStatus;
}

// Loads the tools into this process and runs the subcommand.
int RunTools(int argc, char** argv) {
    char tools[kPathRoom];
    if (!FindPart(ICONDECK_TOOLS_FROM_BINDIR, kToolsName, tools)) {
        std::fprintf(stderr, "icondeck: cannot find the tools %s\n", kToolsName);
        return kNotFoundStatus;
    }
    void* module = dlopen(tools, RTLD_NOW | RTLD_LOCAL);
    void* entry = module == nullptr ? nullptr : dlsym(module, kRunSubcommandSymbol);
    if (entry == nullptr) {
        const char* reason = dlerror();
        std::fprintf(stderr, "icondeck: cannot load the tools: %s\n", reason ? reason : tools);
        return kCannotRunStatus;
    }
    return reinterpret_cast<RunSubcommandFunction*>(entry)(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can open a file, a subcommand's included: a closed
    // standard stream must not lend its number to a file or the display
    // connection, which would then receive what is meant for the stream.
    icondeck::platform::SecureStandardStreams();
    if (argc > 1 && icondeck::IsSubcommandName(argv[1])) return RunTools(argc - 1, argv + 1);
    // "icondeck help" and "icondeck help SUBCOMMAND" as --help says them.
    if (argc > 1 && std::strcmp(argv[1], kHelpCommand) == 0) {
        char help_option[] = "--help";
        if (argc == 3 && icondeck::IsSubcommandName(argv[2])) {
            char* tool_argv[] = {argv[2], help_option, nullptr};
            return RunTools(2, tool_argv);
        }
        if (argc == 2) {
            char* help_argv[] = {argv[0], help_option, nullptr};
            return icondeck::AnswerHelpOrVersion(2, help_argv);
        }
        // The operand reaches a terminal: its control characters as "?".
        for (char* c = argv[2]; *c != '\0'; ++c) {
            if (static_cast<unsigned char>(*c) < ' ' || *c == '\x7F') *c = '?';
        }
        std::fprintf(stderr, "icondeck help: no such subcommand '%s'\nTry 'icondeck --help'.\n",
                     argv[2]);
        return kUsageStatus;
    }
    if (const int status = icondeck::AnswerHelpOrVersion(argc, argv); status >= 0) return status;
    return RunBrowser(argv);
}
