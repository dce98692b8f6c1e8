// The browser's command line: icondeck [-h | --help] [-V | --version] [DIR].
#pragma once

#include <optional>

namespace icondeck {

// The exit status of a command line that cannot be followed.
constexpr int kUsageStatus = 2;

// Reads the options and the one optional operand. Help and version are
// printed on stdout and answer 0; an unknown option, a second operand or a
// DIR that cannot be browsed is said on stderr and answers kUsageStatus.
// Otherwise DIR, when given, has become the current directory and the
// answer is empty: the browser is to run.
std::optional<int> ReadCommandLine(int argc, char** argv);

}  // namespace icondeck
