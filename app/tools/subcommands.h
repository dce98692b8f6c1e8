// The command-line tools that run instead of the browser when the first
// argument names one: convert, export, import, thumbnail. None of them opens
// a window.
#pragma once

#include "app/tools/subcommand_names.h"

namespace icondeck {

// argv[0] is the subcommand's name; returns the exit status.
int RunSubcommand(int argc, char** argv);

}  // namespace icondeck
