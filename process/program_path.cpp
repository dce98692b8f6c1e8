#include <unistd.h>

#include <vector>

#include "process/process.h"

namespace icondeck::process {

namespace {

constexpr std::size_t kFirstRoom = 256;

}  // namespace

std::optional<std::string> ProgramPath() {
    std::vector<char> path(kFirstRoom);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length <= 0) return std::nullopt;
        // A name that fills the room may have been cut: try again with more.
        if (static_cast<std::size_t>(length) < path.size()) {
            return std::string(path.data(), static_cast<std::size_t>(length));
        }
        path.resize(path.size() * 2);
    }
}

std::string DirectoryOf(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace icondeck::process
