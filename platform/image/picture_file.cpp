#include "platform/image/picture_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace icondeck::image {

namespace {

constexpr int kTemporaryAttempts = 100;
constexpr mode_t kNewFileMode = 0666;  // less the umask

std::atomic<unsigned> temporary_counter{0};
WriteFlush write_flush = WriteFlush::EachFile;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now and tells whether the close went well.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

  private:
    int fd_;
};

std::string Reason(int error) {
    return std::strerror(error);
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes, int& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Moves the temporary file onto the name without replacing anything there.
// File systems without the no-replace rename get a hard link instead, which
// fails the same way when the name exists.
int RenameNoReplace(int dir, const std::string& from, const std::string& to) {
    if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
    unlinkat(dir, from.c_str(), 0);
    return 0;
}

}  // namespace

bool ReadFileWhole(const std::string& path, std::size_t largest, std::vector<std::uint8_t>& bytes,
                   std::string& error) {
    // Not blocking on a FIFO before it is seen to be one.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0) {
        error = Reason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? Reason(EISDIR) : "not a plain file";
        return false;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > largest) {
        error = "file too large for a picture";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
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
    bytes.resize(done);
    return true;
}

void SetWriteFlush(WriteFlush flush) {
    write_flush = flush;
}

WriteResult WriteFileWhole(const std::string& directory, const std::string& name,
                           std::span<const std::uint8_t> bytes, Existing existing,
                           std::string& error) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        error = "not a file name";
        return WriteResult::Failed;
    }
    Descriptor dir(
        open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) {
        error = Reason(errno);
        return WriteResult::Failed;
    }
    struct stat st;
    if (fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (existing == Existing::Keep) return WriteResult::Exists;
        if (S_ISLNK(st.st_mode)) {
            error = "is a symbolic link; not written through";
            return WriteResult::Failed;
        }
        if (!S_ISREG(st.st_mode)) {
            error = S_ISDIR(st.st_mode) ? Reason(EISDIR) : "not a plain file";
            return WriteResult::Failed;
        }
    }

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryAttempts && fd < 0; ++attempt) {
        temporary = "." + name + "." + std::to_string(getpid()) + "." +
                    std::to_string(temporary_counter.fetch_add(1)) + ".tmp";
        fd = openat(dir.Get(), temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = Reason(errno);
        return WriteResult::Failed;
    }
    Descriptor file(fd);
    int write_error = 0;
    // The data reaches the disk before the name does, so after a crash the
    // name leads to the old file or the whole new one. A file system without
    // the flush is no failure.
    const auto flushed = [&] {
        if (write_flush == WriteFlush::AtEnd) return true;
        if (fdatasync(file.Get()) == 0 || errno == EINVAL || errno == EROFS) return true;
        write_error = errno;
        return false;
    };
    if (!WriteAll(file.Get(), bytes, write_error) || !flushed() || !file.Close()) {
        if (write_error == 0) write_error = errno;
        unlinkat(dir.Get(), temporary.c_str(), 0);
        error = Reason(write_error);
        return WriteResult::Failed;
    }
    const int rename_error =
        existing == Existing::Replace
            ? (renameat(dir.Get(), temporary.c_str(), dir.Get(), name.c_str()) == 0 ? 0 : errno)
            : RenameNoReplace(dir.Get(), temporary, name);
    if (rename_error != 0) {
        unlinkat(dir.Get(), temporary.c_str(), 0);
        if (rename_error == EEXIST) return WriteResult::Exists;
        error = Reason(rename_error);
        return WriteResult::Failed;
    }
    return WriteResult::Written;
}

}  // namespace icondeck::image
