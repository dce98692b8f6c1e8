// Writing a finished file whole into a directory through the program's one
// file replacer (file_io/file_replacement.h): a temporary beside the target
// renamed over it, the old file's permissions kept, never through or over a
// link, flushed as the process's policy says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "file_io/file_replacement.h"

namespace icondeck::file_io {

enum class WriteResult { Written, Exists, Failed };

// Writes bytes as name in the directory open as directory_fd. With
// Existing::Keep an existing name is left alone and Exists returned, even
// when it appears while the file is being written. known is what the caller
// has just found at the name (see file_replacement::Begin), or null for the
// writer to look itself; a name that turns up all the same is still never
// written through. On Failed, error holds the reason and nothing of the new
// file is left behind.
WriteResult WriteFileWhole(int directory_fd, const std::string& name,
                           std::span<const std::uint8_t> bytes, file_replacement::Existing existing,
                           std::string& error,
                           const file_replacement::TargetStatus* known = nullptr);
// The words a failed replacement's errno value gives, for a caller that
// writes its file in parts through file_replacement itself.
std::string ReplacementReason(int error);

// The same into the directory at path ("" is the current one), opened for
// this one file.
WriteResult WriteFileWhole(const std::string& directory, const std::string& name,
                           std::span<const std::uint8_t> bytes, file_replacement::Existing existing,
                           std::string& error);

}  // namespace icondeck::file_io
