/*
 * Asks for the program's path with a growing buffer until it fits, then keeps only the directory
 * part.
 */
#include "platform/program_directory.h"

#include <vector>

#include "platform/program_path.h"

namespace icondeck::platform {

std::optional<std::string> ProgramDirectory() {
    std::vector<char> path(256);
    for (;;) {
        const std::ptrdiff_t directory = ProgramPathInto(path.data(), path.size());
        if (directory == kProgramPathUnknown) return std::nullopt;
        // 0 means the root and gives an empty string, not nullopt.
        if (directory >= 0) return std::string(path.data(), static_cast<std::size_t>(directory));
        path.resize(path.size() * 2);
    }
}

}  // namespace icondeck::platform
