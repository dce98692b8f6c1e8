// The running program's own file, with plain C library calls only: the
// icondeck command finds its other parts this way before (or without)
// loading the C++ library.
#pragma once

#include <cstddef>

namespace icondeck::platform {

inline constexpr std::ptrdiff_t kProgramPathUnknown = -1;
inline constexpr std::ptrdiff_t kProgramPathCut = -2;

// Puts the path of /proc/self/exe into path, NUL-terminated, and returns the
// length of its directory part (up to, not including, the last '/'; 0 for
// the root). kProgramPathUnknown when the system cannot tell,
// kProgramPathCut when the path does not fit in size bytes.
std::ptrdiff_t ProgramPathInto(char* path, std::size_t size);

}  // namespace icondeck::platform
