#include "sys/open_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sys/directory_names.h"
#include "sys/dos_errors.h"
#include "sys/file_names.h"
#include "sys/file_services.h"
#include "sys/share_locks.h"

namespace icondeck {

namespace {

using dos_errors::Fail;
using file_names::FileName;

constexpr int kLastNumber = 255;
constexpr int kImageSlot = kLastNumber + 1;
constexpr std::int64_t kMaxOffset = 0xFFFFFFFFLL;
constexpr std::int32_t kDefaultRecordLength = 128;
constexpr mode_t kWriteBits = 0222;
constexpr mode_t kNewFileMode = 0666;

struct OpenEntry {
    bool open = false;
    int fd = -1;
    FileMode mode = FileMode::Bytes;
    std::int32_t record_length = 1;
    std::int64_t position = 0;  // record index or byte offset, from 0
    bool can_read = false;
    bool can_write = false;
    // The error of a write to a file opened for reading only.
    ErrorNumber write_refusal = ErrorNumber::PathFileAccessError;
    dev_t dev = 0;
    ino_t ino = 0;
};

// 1..255 by number, then the image slot.
struct OpenFileTable {
    std::array<OpenEntry, kImageSlot + 1> entries;
};
OpenFileTable g_table;

bool Shares(FileMode mode) {
    return mode == FileMode::Bytes || mode == FileMode::Records || mode == FileMode::Input;
}

// Another entry holds the same file in a way that excludes this opening.
bool Conflicts(const OpenEntry& self, dev_t dev, ino_t ino, FileMode mode) {
    for (const OpenEntry& e : g_table.entries) {
        if (&e == &self || !e.open || e.dev != dev || e.ino != ino) continue;
        if (!Shares(e.mode) || !Shares(mode)) return true;
    }
    return false;
}

bool OutputOpen() {
    return std::any_of(g_table.entries.begin(), g_table.entries.end(),
                       [](const OpenEntry& e) { return e.open && e.mode == FileMode::Output; });
}

void CloseEntry(OpenEntry& e) {
    if (!e.open) return;
    // An Output file ends at its last written byte.
    if (e.mode == FileMode::Output && ftruncate(e.fd, static_cast<off_t>(e.position)) != 0) {
        // Nothing to report from a close.
    }
    if (share_locks::Release(e.fd, e.dev, e.ino)) close(e.fd);
    e = OpenEntry{};
}

std::vector<int> Accesses(FileMode mode) {
    switch (mode) {
        case FileMode::Bytes:
        case FileMode::Records:
            return {O_RDWR, O_WRONLY, O_RDONLY};
        case FileMode::Output:
            return {O_WRONLY};
        case FileMode::Input:
            return {O_RDONLY};
    }
    return {};
}

// The access of the mode with its fall-backs, or the creation of a missing
// file. Fills in the entry's access and identity; returns the descriptor.
int OpenDescriptor(directory_names::Directory& directory, const std::string& real, OpenEntry& e,
                   const Where& where) {
    const int common = O_CLOEXEC | O_NONBLOCK;
    const std::vector<int> accesses = Accesses(e.mode);
    int refused = 0;  // errno of the last refused access
    for (std::size_t i = 0; i < accesses.size(); ++i) {
        const int access = accesses[i];
        // Reading may follow a link; writing never does.
        const int follow = access == O_RDONLY && e.mode == FileMode::Input ? 0 : O_NOFOLLOW;
        int fd = openat(directory.Descriptor(), real.c_str(), access | follow | common);
        if (fd < 0 && errno == ENOENT && i == 0) {
            if (e.mode == FileMode::Input) Fail(ErrorNumber::FileNotFound, where);
            fd = openat(directory.Descriptor(), real.c_str(),
                        access | O_CREAT | O_EXCL | O_NOFOLLOW | common, kNewFileMode);
            if (fd < 0) Fail(dos_errors::CreateError(errno, e.mode), where);
            directory.Refresh(real);
        }
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) {
                refused = errno;
                continue;
            }
            Fail(dos_errors::OpenError(errno, e.mode), where);
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            Fail(ErrorNumber::PathFileAccessError, where);
        }
        // No write permission bit at all marks the file read-only, also for
        // a program that could write it anyway.
        if (access != O_RDONLY && (st.st_mode & kWriteBits) == 0) {
            close(fd);
            refused = EACCES;
            continue;
        }
        // O_NONBLOCK stays: it kept a FIFO from blocking the opening and
        // means nothing for a regular file.
        e.can_read = access != O_WRONLY;
        e.can_write = access != O_RDONLY;
        e.write_refusal =
            refused == EROFS ? ErrorNumber::PermissionDenied : ErrorNumber::PathFileAccessError;
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        return fd;
    }
    Fail(dos_errors::OpenError(refused, e.mode), where);
}

// The record length check, the sharing rules and the opening, into a free
// entry.
void OpenInto(OpenEntry& e, const FileName& name, FileMode mode, std::int16_t length,
              const Where& where) {
    if (length == 0 || (length < 0 && length != kNoRecordLength)) {
        Fail(ErrorNumber::IllegalFunctionCall, where);
    }
    auto directory = file_names::DirectoryOf(name, where);
    const std::string real = file_names::RealName(*directory, name.last);

    // A refusal by the table comes before any by the file system; it is only
    // possible where an Output opening is involved.
    if (!Shares(mode) || OutputOpen()) {
        struct stat st;
        const int follow = mode == FileMode::Input ? 0 : AT_SYMLINK_NOFOLLOW;
        if (fstatat(directory->Descriptor(), real.c_str(), &st, follow) == 0 &&
            S_ISREG(st.st_mode) && Conflicts(e, st.st_dev, st.st_ino, mode)) {
            Fail(ErrorNumber::FileAlreadyOpen, where);
        }
    }

    OpenEntry fresh;
    fresh.mode = mode;
    fresh.record_length =
        mode == FileMode::Records ? (length < 0 ? kDefaultRecordLength : length) : 1;
    const int fd = OpenDescriptor(*directory, real, fresh, where);
    if (Conflicts(e, fresh.dev, fresh.ino, mode)) {
        close(fd);
        Fail(ErrorNumber::FileAlreadyOpen, where);
    }
    if (const auto refusal = share_locks::Take(fd, fresh.dev, fresh.ino, fresh.can_write)) {
        close(fd);
        Fail(*refusal, where);
    }
    fresh.fd = fd;
    fresh.open = true;
    e = fresh;
}

OpenEntry& OpenNumber(FileNumber number, const Where& where) {
    if (number < 1 || number > kLastNumber || !g_table.entries[number].open) {
        Fail(ErrorNumber::BadFileNumber, where);
    }
    return g_table.entries[number];
}

OpenEntry& ImageSlot() {
    return g_table.entries[kImageSlot];
}

// The byte offset of a block access, after the checks shared by reading and
// writing: the mode, the record length, the position.
std::int64_t BlockOffset(OpenEntry& e, std::optional<std::int32_t> position, std::uint16_t count,
                         const Where& where) {
    if (e.mode != FileMode::Bytes && e.mode != FileMode::Records) {
        Fail(ErrorNumber::BadFileMode, where);
    }
    if (e.mode == FileMode::Records && count > e.record_length) {
        Fail(ErrorNumber::BadRecordLength, where);
    }
    if (position) {
        if (*position <= 0) Fail(ErrorNumber::BadRecordNumber, where);
        e.position = *position - 1;
    }
    const std::int64_t offset = e.position * e.record_length;
    if (offset > kMaxOffset) Fail(ErrorNumber::BadRecordNumber, where);
    return offset;
}

// Reads up to count bytes at offset; returns how many arrived.
std::size_t ReadAt(const OpenEntry& e, void* destination, std::size_t count, std::int64_t offset,
                   const Where& where) {
    if (!e.can_read) Fail(ErrorNumber::PathFileAccessError, where);
    auto* out = static_cast<unsigned char*>(destination);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(e.fd, out + done, count - done, static_cast<off_t>(offset) + done);
        if (n < 0) Fail(dos_errors::ReadError(errno), where);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Writes count bytes at offset; a disk that takes fewer closes the file.
void WriteAt(OpenEntry& e, const void* source, std::size_t count, std::int64_t offset,
             const Where& where) {
    if (!e.can_write) Fail(e.write_refusal, where);
    const auto* in = static_cast<const unsigned char*>(source);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = pwrite(e.fd, in + done, count - done, static_cast<off_t>(offset) + done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A write that takes nothing and reports nothing means a full disk.
        const int error = n < 0 ? errno : ENOSPC;
        if (dos_errors::IsDiskFull(error)) CloseEntry(e);
        Fail(dos_errors::WriteError(error), where);
    }
}

}  // namespace

namespace open_files {

bool HoldsFile(dev_t dev, ino_t ino) {
    return std::any_of(g_table.entries.begin(), g_table.entries.end(),
                       [&](const OpenEntry& e) { return e.open && e.dev == dev && e.ino == ino; });
}

}  // namespace open_files

void OpenFile(std::string_view name, FileNumber number, FileMode mode, std::int16_t length,
              const Where& where) {
    if (number < 0 || number > kLastNumber) Fail(ErrorNumber::BadFileNumber, where);
    if (name.empty()) Fail(ErrorNumber::BadFileNumber, where);
    const FileName parsed = file_names::Parse(name, false, where);
    // A directory or drive with no file name is no name a file can have.
    if (parsed.last.empty()) Fail(ErrorNumber::BadFileName, where);
    if (number == 0) Fail(ErrorNumber::BadFileNumber, where);
    if (g_table.entries[number].open) Fail(ErrorNumber::FileAlreadyOpen, where);
    OpenInto(g_table.entries[number], parsed, mode, length, where);
}

std::int32_t FileLength(FileNumber number, const Where& where) {
    const OpenEntry& e = OpenNumber(number, where);
    struct stat st;
    if (fstat(e.fd, &st) != 0) Fail(ErrorNumber::DeviceIoError, where);
    return static_cast<std::int32_t>(std::min<off_t>(st.st_size, INT32_MAX));
}

void ReadBlock(FileNumber number, std::optional<std::int32_t> position, void* destination,
               std::uint16_t count, const Where& where) {
    OpenEntry& e = OpenNumber(number, where);
    const std::int64_t offset = BlockOffset(e, position, count, where);
    const std::size_t got = ReadAt(e, destination, count, offset, where);
    std::memset(static_cast<unsigned char*>(destination) + got, 0, count - got);
    e.position += e.mode == FileMode::Records ? 1 : static_cast<std::int64_t>(got);
}

void WriteBlock(FileNumber number, std::optional<std::int32_t> position, const void* source,
                std::uint16_t count, const Where& where) {
    OpenEntry& e = OpenNumber(number, where);
    const std::int64_t offset = BlockOffset(e, position, count, where);
    WriteAt(e, source, count, offset, where);
    e.position += e.mode == FileMode::Records ? 1 : count;
}

void CloseFiles(std::initializer_list<FileNumber> numbers) {
    if (numbers.size() == 0) {
        for (OpenEntry& e : g_table.entries) CloseEntry(e);
        return;
    }
    for (FileNumber number : numbers) {
        if (number >= 1 && number <= kLastNumber) CloseEntry(g_table.entries[number]);
    }
}

void OpenImageFile(std::string_view name, FileMode mode, const Where& where) {
    if (name.empty()) Fail(ErrorNumber::BadFileNumber, where);
    const FileName parsed = file_names::Parse(name, false, where);
    if (parsed.last.empty()) Fail(ErrorNumber::BadFileName, where);
    if (ImageSlot().open) Fail(ErrorNumber::FileAlreadyOpen, where);
    OpenInto(ImageSlot(), parsed, mode, kNoRecordLength, where);
}

std::uint32_t ReadImageFile(void* destination, std::uint32_t count, const Where& where) {
    OpenEntry& e = ImageSlot();
    if (!e.open) Fail(ErrorNumber::BadFileNumber, where);
    const std::size_t got = ReadAt(e, destination, count, e.position, where);
    e.position += static_cast<std::int64_t>(got);
    return static_cast<std::uint32_t>(got);
}

void WriteImageFile(const void* source, std::uint32_t count, const Where& where) {
    OpenEntry& e = ImageSlot();
    if (!e.open) Fail(ErrorNumber::BadFileNumber, where);
    WriteAt(e, source, count, e.position, where);
    e.position += count;
}

void CloseImageFile() {
    CloseEntry(ImageSlot());
}

}  // namespace icondeck
