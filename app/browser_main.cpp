// The browser program: the command line of the browser, then the browser in
// its window. The icondeck command runs it with its own arguments.
#include <optional>

#include "app/browser/command_line.h"
#include "app/browser/program_main.h"
#include "process/process.h"

int main(int argc, char** argv) {
    // Before anything can open a file: a closed standard stream must not lend
    // its number to a file or the display connection, which would then
    // receive what is meant for the stream.
    icondeck::process::SecureStandardStreams();
    icondeck::BrowseStart start;
    if (const std::optional<int> status = icondeck::ReadCommandLine(argc, argv, start)) {
        return *status;
    }
    return icondeck::ProgramMain(start);
}
