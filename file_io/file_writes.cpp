#include "file_io/file_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace icondeck::file_io {

int WriteAll(int fd, const void* bytes, std::size_t count, off_t offset) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = offset == kAtPosition ? write(fd, in + done, count - done)
                                                : pwrite(fd, in + done, count - done,
                                                         offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing and reports nothing means a full disk.
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int OpenUnnamedFile(int directory, const char* path, mode_t permissions) {
    return openat(directory, path, O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
}

bool NoUnnamedFiles(int error) {
    // Kernels and file systems without them say so in one of these ways.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

}  // namespace icondeck::file_io
