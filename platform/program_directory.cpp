#include "platform/program_directory.h"

#include <unistd.h>

#include <vector>

namespace icondeck::platform {

std::optional<std::string> ProgramDirectory() {
    std::vector<char> path(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return std::nullopt;
        // A name that fills the buffer may have been cut: ask again with more room.
        if (static_cast<std::size_t>(length) < path.size()) {
            const std::string file(path.data(), static_cast<std::size_t>(length));
            const std::size_t slash = file.rfind('/');
            if (slash == std::string::npos) return std::nullopt;
            return file.substr(0, slash);
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace icondeck::platform
