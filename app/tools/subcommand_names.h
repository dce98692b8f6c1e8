// The names of the subcommands, as the command's first operand gives them:
// a plain list, with which the command decides between its tools and the
// browser program.
#pragma once

#include <cstring>

namespace icondeck {

inline constexpr const char* kSubcommandNames[] = {"convert", "export", "import", "thumbnail"};

inline bool IsSubcommandName(const char* name) {
    for (const char* subcommand : kSubcommandNames) {
        if (std::strcmp(name, subcommand) == 0) return true;
    }
    return false;
}

}  // namespace icondeck
