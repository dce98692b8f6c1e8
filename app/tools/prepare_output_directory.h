// The -o directory of a run, checked and made before the first file.
#pragma once

#include <string>

#include "app/tools/progress_line.h"

namespace icondeck::subcommand {

// Checks the -o directory, and makes it when it is missing (its parent must
// exist), so a first import can name the deck it starts. Returns the name to
// write into, with a trailing '/': absolute where the current directory's
// name allows, else as given. "" after reporting "icondeck: DIR: reason"
// when it cannot be made or is no directory; nothing is made then. A dry
// run (make false) makes nothing and takes a missing directory as it is
// named.
std::string PrepareOutputDirectory(const std::string& directory, ProgressLine& progress,
                                   bool make = true);

}  // namespace icondeck::subcommand
