// Reading a picture file whole, and writing a finished file whole into a
// directory: the bytes go to a fresh
// temporary file beside the target, flushed to the disk and then renamed
// over it, so no reader (nor a crash) ever leaves half a file and a full
// disk leaves the old file as it was.
// A target that is a symbolic link, a directory or anything but a plain file
// is never written, neither through nor over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace icondeck::image {

enum class Existing { Keep, Replace };

enum class WriteResult { Written, Exists, Failed };

// How a written file reaches the disk: each one flushed before it takes its
// name (the default), or, for a batch of many files, left to one flush of
// the file system by the caller when the batch is done. Either way no reader
// ever sees half a file: the name arrives only with the whole file.
enum class WriteFlush { EachFile, AtEnd };
void SetWriteFlush(WriteFlush flush);

// Writes bytes as directory/name ("" is the current directory). With
// Existing::Keep an existing name is left alone and Exists returned, even
// when it appears while the file is being written. On Failed, error holds
// the reason and nothing of the new file is left behind.
WriteResult WriteFileWhole(const std::string& directory, const std::string& name,
                           std::span<const std::uint8_t> bytes, Existing existing,
                           std::string& error);

// Reads a plain file of at most largest bytes whole (a link is followed);
// a directory, a device, a FIFO or a larger file is refused. False with the
// reason in error.
bool ReadFileWhole(const std::string& path, std::size_t largest, std::vector<std::uint8_t>& bytes,
                   std::string& error);

}  // namespace icondeck::image
