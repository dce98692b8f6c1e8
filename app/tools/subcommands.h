// The command-line tools that run instead of the browser when the first
// argument names one: convert, export, import, thumbnail. None of them opens
// a window.
#pragma once

#include <chrono>

#include "app/tools/progress_line.h"
#include "app/tools/subcommand_names.h"

namespace icondeck {

// argv[0] is the subcommand's name; returns the exit status. A batch shows
// its progress line after progress_after.
int RunSubcommand(int argc, char** argv,
                  std::chrono::milliseconds progress_after = subcommand::kProgressAfter);

}  // namespace icondeck
