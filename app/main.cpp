#include <optional>

#include "app/browser/command_line.h"
#include "app/browser/program_main.h"
#include "app/tools/subcommands.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Before anything can open a file, a subcommand's included: a closed
    // standard stream must not lend its number to a file or the display
    // connection, which would then receive what is meant for the stream.
    icondeck::platform::SecureStandardStreams();
    if (argc > 1 && icondeck::IsSubcommandName(argv[1])) {
        return icondeck::RunSubcommand(argc - 1, argv + 1);
    }
    icondeck::BrowseStart start;
    if (const std::optional<int> status = icondeck::ReadCommandLine(argc, argv, start)) {
        return *status;
    }
    return icondeck::ProgramMain(start);
}
