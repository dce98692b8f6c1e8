/*
 * Reads a regular file into memory in one go, and writes a finished buffer under a name in a
 * directory through the file_replacement steps Begin, Write and Commit. Both directions work on
 * descriptors and turn errno values into text for the caller. A write first gets a directory
 * descriptor, which for absolute paths stays open in g_kept between calls, so a run of writes to
 * one directory opens it once.
 */
#include "platform/image/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_replacement.h"

namespace icondeck::image {

namespace {

namespace replacement = file_replacement;

// Sole owner of a descriptor, closed on every return path; copying is deleted because two owners
// would close the same number twice. A negative value owns nothing.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

  private:
    int fd_;
};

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
    // Stays false for absolute paths: g_kept holds that descriptor for later calls, so a caller
    // that closed it would leave a stale number there.
    owned = false;
    if (!directory.empty() && directory.front() == '/') {
        if (g_kept.fd >= 0 && g_kept.path == directory) return g_kept.fd;
        const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        // The old descriptor is closed only after the new open succeeded, so a failed open leaves
        // the kept directory usable.
        if (g_kept.fd >= 0) close(g_kept.fd);
        g_kept = {directory, fd};
        return fd;
    }
    owned = true;
    return open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

bool ReadFileWhole(const std::string& path, std::size_t largest, std::vector<std::uint8_t>& bytes,
                   std::string& error) {
    // Not blocking on a FIFO before it is seen to be one.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    // When open fails, fstat is not called, so errno still holds the reason from open.
    if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0) {
        error = Reason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? Reason(EISDIR) : "not a plain file";
        return false;
    }
    // A file of exactly largest bytes passes. The check comes before the resize, so an oversized
    // file costs no memory.
    if (static_cast<std::uintmax_t>(st.st_size) > largest) {
        error = "file too large for a picture";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    // read may return fewer bytes than asked for: with 100 wanted and 60 delivered, the next call
    // asks for 40 at offset 60. An interrupted call is repeated.
    while (done < bytes.size()) {
        const ssize_t n = read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Reason(errno);
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done < bytes.size()) {
        // Cut short while it was read: what is there is not the picture.
        error = "file shrank while it was read";
        return false;
    }
    return true;
}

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
    // Holds -1 for the kept directory, so only a descriptor opened for this call is closed on
    // return.
    const Descriptor closing(owned ? dir : -1);
    // Spares writing a temporary file when the name is already taken; a link counts as taken even
    // if it points nowhere. A name that appears later is met by Commit.
    if (existing == Existing::Keep && target == Target::Unknown) {
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return WriteResult::Exists;
    }
    const replacement::TargetStatus absent{};
    replacement::Replacement file;
    int failure = replacement::Begin(dir, name, file, target == Target::Absent ? &absent : nullptr);
    if (failure == 0) failure = replacement::Write(file, bytes.data(), bytes.size());
    if (failure != 0) {
        // Also reached when Begin itself failed, not just after a failed Write.
        replacement::Abandon(file);
        error = ReplacementReason(failure);
        return WriteResult::Failed;
    }
    failure =
        replacement::Commit(file, existing == Existing::Keep ? replacement::Existing::Keep
                                                             : replacement::Existing::Replace);
    // Under Keep a name that was taken in the meantime is an ordinary outcome, not a failure, and
    // error stays unset.
    if (failure == EEXIST && existing == Existing::Keep) return WriteResult::Exists;
    if (failure != 0) {
        error = ReplacementReason(failure);
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

}  // namespace icondeck::image
