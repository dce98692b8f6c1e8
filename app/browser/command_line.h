// The browser's command line: icondeck [-h | --help] [-V | --version]
// [--integer-scale] [DIR | FILE.ICO | FILE.BAX].
#pragma once

#include <optional>

#include "app/browser/command_options.h"
#include "app/browser/icon_browser.h"

namespace icondeck {

// Reads the options and the one optional operand. Help and version are
// printed on stdout and answer 0; an unknown option, a second operand or an
// operand that cannot be browsed is said on stderr and answers kUsageStatus;
// a FILE the listing does not admit is said in a message window as well when
// stderr is not a terminal. Otherwise the answer is empty: the browser is to
// run. DIR, when given, has become the current directory; for FILE.ICO or
// FILE.BAX the directory the file is in has, and start says the file's view
// and its name as the listing shows it.
std::optional<int> ReadCommandLine(int argc, char** argv, BrowseStart& start);

}  // namespace icondeck
