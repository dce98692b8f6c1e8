/*
 * Writes finished bytes under a name in a directory by taking one Replacement through Begin, Write
 * and Commit, and turns errno values into a result and a reason. The path overload only opens the
 * directory and hands its descriptor on. Abandon follows a failure before Commit; Commit ends the
 * replacement itself, whatever it returns.
 */
#include "file_io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_io/owned_descriptor.h"

namespace icondeck::file_io {

namespace replacement = file_replacement;

// Begin uses ELOOP and ENXIO for the kind of target it found, which strerror's general wording
// would hide.
std::string ReplacementReason(int error) {
    switch (error) {
        case ELOOP:
            return "is a symbolic link; not written through";
        case ENXIO:
            return "not a plain file";
        default:
            return std::strerror(error);
    }
}

WriteResult WriteFileWhole(int dir, const std::string& name, std::span<const std::uint8_t> bytes,
                           replacement::Existing existing, std::string& error,
                           const replacement::TargetStatus* known) {
    // The name must be an entry of dir itself: "a/b" or ".." would lead elsewhere.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        error = "not a file name";
        return WriteResult::Failed;
    }
    const bool keep = existing == replacement::Existing::Keep;
    if (keep && (known != nullptr ? known->exists : false)) return WriteResult::Exists;
    if (keep && known == nullptr) {
        struct stat st;
        // Not following links makes even a dangling one count as an existing name.
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return WriteResult::Exists;
    }
    replacement::Replacement file;
    int failure = replacement::Begin(dir, name, file, known);
    if (failure == 0) failure = replacement::Write(file, bytes.data(), bytes.size());
    if (failure != 0) {
        replacement::Abandon(file);
        error = ReplacementReason(failure);
        return WriteResult::Failed;
    }
    failure = replacement::Commit(file, existing);
    // The name may have been taken since the look above; EEXIST from Begin, by contrast, is a
    // failure.
    if (failure == EEXIST && keep) return WriteResult::Exists;
    if (failure != 0) {
        error = ReplacementReason(failure);
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

WriteResult WriteFileWhole(const std::string& directory, const std::string& name,
                           std::span<const std::uint8_t> bytes, replacement::Existing existing,
                           std::string& error) {
    // Stays open until the call below returns, as the replacement works through this descriptor.
    const OwnedDescriptor dir(
        open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) {
        error = std::strerror(errno);
        return WriteResult::Failed;
    }
    return WriteFileWhole(dir.Get(), name, bytes, existing, error);
}

}  // namespace icondeck::file_io
