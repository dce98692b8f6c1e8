// Writing a finished file whole into a directory through the program's one
// file replacer
// (file_io/file_replacement.h): a temporary beside the target renamed over
// it, the old file's permissions kept, never through or over a link, flushed
// as the process's policy says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace icondeck::file_io {

enum class Existing { Keep, Replace };

enum class WriteResult { Written, Exists, Failed };

// What the caller knows of the name before the write: nothing, or (from a
// directory map that hears of every change) that nothing is there, which
// spares the writer its own look. A name that turns up all the same is
// still never written through: the new file is renamed over it, or with
// Existing::Keep, left alone.
enum class Target { Unknown, Absent };

// Writes bytes as directory/name ("" is the current directory). With
// Existing::Keep an existing name is left alone and Exists returned, even
// when it appears while the file is being written. On Failed, error holds
// the reason and nothing of the new file is left behind.
WriteResult WriteFileWhole(const std::string& directory, const std::string& name,
                           std::span<const std::uint8_t> bytes, Existing existing,
                           std::string& error, Target target = Target::Unknown);

}  // namespace icondeck::file_io
