#include "platform/program_path.h"

#include <unistd.h>

#include <cstring>

namespace icondeck::platform {

std::ptrdiff_t ProgramPathInto(char* path, std::size_t size) {
    if (size == 0) return kProgramPathCut;
    const ssize_t length = readlink("/proc/self/exe", path, size);
    if (length < 0) return kProgramPathUnknown;
    // A name that fills the buffer may have been cut.
    if (static_cast<std::size_t>(length) >= size) return kProgramPathCut;
    path[length] = '\0';
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? kProgramPathUnknown : slash - path;
}

}  // namespace icondeck::platform
