#include <optional>

#include "app/command_line.h"
#include "app/program_main.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Before anything can open a file: a closed standard stream must not lend
    // its number to a file or the display connection.
    icondeck::platform::SecureStandardStreams();
    if (const std::optional<int> status = icondeck::ReadCommandLine(argc, argv)) return *status;
    return icondeck::ProgramMain();
}
