// Where the running program's own file lies, for finding the program's other
// parts (the browser program, the screenshot writer) without letting outside
// input (PATH, the environment, the working directory) choose what runs.
#pragma once

#include <optional>
#include <string>

namespace icondeck::platform {

// The directory of /proc/self/exe, without a trailing '/'; empty when the
// system cannot tell.
std::optional<std::string> ProgramDirectory();

}  // namespace icondeck::platform
