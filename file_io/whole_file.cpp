#include "file_io/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_io/file_replacement.h"
#include "file_io/owned_descriptor.h"

namespace icondeck::file_io {

namespace {

namespace replacement = file_replacement;

std::string Reason(int error) {
    return std::strerror(error);
}

std::string ReplacementReason(int error) {
    switch (error) {
        case ELOOP:
            return "is a symbolic link; not written through";
        case ENXIO:
            return "not a plain file";
        default:
            return Reason(error);
    }
}

// A batch writes many files into one directory named by an absolute path:
// its descriptor is kept from one file to the next. "" and relative names
// depend on the working directory and are opened for each file.
struct KeptDirectory {
    std::string path;
    int fd = -1;
};
KeptDirectory g_kept;

// The descriptor of directory, or -1 with errno set; owned reports whether
// the caller closes it.
int DirectoryDescriptor(const std::string& directory, bool& owned) {
    owned = false;
    if (!directory.empty() && directory.front() == '/') {
        if (g_kept.fd >= 0 && g_kept.path == directory) return g_kept.fd;
        const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        if (g_kept.fd >= 0) close(g_kept.fd);
        g_kept = {directory, fd};
        return fd;
    }
    owned = true;
    return open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

WriteResult WriteFileWhole(const std::string& directory, const std::string& name,
                           std::span<const std::uint8_t> bytes, Existing existing,
                           std::string& error, Target target) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        error = "not a file name";
        return WriteResult::Failed;
    }
    bool owned = false;
    const int dir = DirectoryDescriptor(directory, owned);
    if (dir < 0) {
        error = Reason(errno);
        return WriteResult::Failed;
    }
    const OwnedDescriptor closing(owned ? dir : -1);
    if (existing == Existing::Keep && target == Target::Unknown) {
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return WriteResult::Exists;
    }
    const replacement::TargetStatus absent{};
    replacement::Replacement file;
    int failure = replacement::Begin(dir, name, file, target == Target::Absent ? &absent : nullptr);
    if (failure == 0) failure = replacement::Write(file, bytes.data(), bytes.size());
    if (failure != 0) {
        replacement::Abandon(file);
        error = ReplacementReason(failure);
        return WriteResult::Failed;
    }
    failure =
        replacement::Commit(file, existing == Existing::Keep ? replacement::Existing::Keep
                                                             : replacement::Existing::Replace);
    if (failure == EEXIST && existing == Existing::Keep) return WriteResult::Exists;
    if (failure != 0) {
        error = ReplacementReason(failure);
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

}  // namespace icondeck::file_io
