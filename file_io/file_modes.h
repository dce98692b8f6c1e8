// The permission bits the program gives and reads, one set for every writer.
#pragma once

#include <sys/types.h>

namespace icondeck::file_io {

// Read and write for everyone, less the umask: a new file's permissions.
inline constexpr mode_t kNewFileMode = 0666;
// Read and write for the owner alone: a file no one else may read.
inline constexpr mode_t kPrivateFileMode = 0600;
// Everything for everyone, less the umask: a new directory's permissions.
inline constexpr mode_t kNewDirectoryMode = 0777;
// Any write bit: a file without one is marked read-only.
inline constexpr mode_t kWriteBits = 0222;
// Read, write and execute for owner, group and others; no set-id bits.
inline constexpr mode_t kPermissionBits = 0777;

}  // namespace icondeck::file_io
