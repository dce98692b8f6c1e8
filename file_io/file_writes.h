// The two ways of putting bytes on the disk that every writer shares: the
// one write loop, which reads a write that takes nothing and reports
// nothing as a full disk, and the one maker of a file no directory names
// (O_TMPFILE), which the file replacer links under its name when whole and
// the file services keep as a private scratch file.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace icondeck::file_io {

// At the descriptor's own position rather than at an offset.
inline constexpr off_t kAtPosition = -1;

// Writes all count bytes to fd, at offset or (kAtPosition) at its position.
// 0, or the errno value: ENOSPC for a disk that takes nothing and says
// nothing. An interrupted write goes on.
int WriteAll(int fd, const void* bytes, std::size_t count, off_t offset = kAtPosition);

// A new file in the directory path names (relative to the directory
// descriptor, as openat takes them), open for reading and writing, with the
// given permission bits less the umask, that no directory names. The
// descriptor, or -1 with errno set; NoUnnamedFiles(errno) tells a system or
// file system that has no such files.
int OpenUnnamedFile(int directory, const char* path, mode_t permissions);
bool NoUnnamedFiles(int error);

}  // namespace icondeck::file_io
