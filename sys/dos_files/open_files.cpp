#include "sys/dos_files/private/open_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "file_io/file_modes.h"
#include "file_io/file_replacement.h"
#include "file_io/file_writes.h"
#include "sys/dos_files/directory_names.h"
#include "sys/dos_files/file_services.h"
#include "sys/dos_files/private/dos_errors.h"
#include "sys/dos_files/private/file_names.h"
#include "sys/dos_files/private/share_locks.h"

namespace icondeck {

namespace {

using dos_errors::Fail;
using file_names::FileName;

constexpr int kLastNumber = 255;
constexpr int kImageSlot = kLastNumber + 1;
constexpr std::int64_t kMaxOffset = 0xFFFFFFFFLL;
constexpr std::int32_t kDefaultRecordLength = 128;
using file_io::kNewFileMode;
using file_io::kPrivateFileMode;
using file_io::kWriteBits;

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
    // The name the caller opened the file by, for the report's line in words.
    std::string name;
    // An Output image written under a temporary name, to replace its target:
    // the directory's map, which holds the descriptor the replacement uses.
    std::shared_ptr<directory_names::Directory> directory;
    file_replacement::Replacement replacement;
    bool replacing = false;
};

// 1..255 by number, then the image slot.
struct OpenFileTable {
    std::array<OpenEntry, kImageSlot + 1> entries;
};

// Made at its first use: its 49 KB are written only by a process that opens
// or looks for a numbered file, not at the start of every one (a tool that
// never opens one does not pay for it).
OpenFileTable& Table() {
    static OpenFileTable table;
    return table;
}

// A failure of an open file's access, with the file's name for the report.
[[noreturn]] void FailOn(const OpenEntry& e, ErrorNumber number, int error, const Where& where) {
    RunTimeError failure(number, where);
    failure.About(e.name).Because(error);
    throw failure;
}

bool Shares(FileMode mode) {
    return mode == FileMode::Bytes || mode == FileMode::Records || mode == FileMode::Input;
}

// Another entry holds the same file in a way that excludes this opening.
bool Conflicts(const OpenEntry& self, dev_t dev, ino_t ino, FileMode mode) {
    for (const OpenEntry& e : Table().entries) {
        if (&e == &self || !e.open || e.dev != dev || e.ino != ino) continue;
        if (!Shares(e.mode) || !Shares(mode)) return true;
    }
    return false;
}

bool OutputOpen() {
    return std::any_of(Table().entries.begin(), Table().entries.end(),
                       [](const OpenEntry& e) { return e.open && e.mode == FileMode::Output; });
}

// Drops an unfinished replacement: the temporary goes, the target stays.
void DropReplacement(OpenEntry& e) {
    file_replacement::Abandon(e.replacement);
    e = OpenEntry{};
}

void CloseEntry(OpenEntry& e) {
    if (!e.open) return;
    if (e.replacing) {
        DropReplacement(e);
        return;
    }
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
                   mode_t create_mode, const Where& where) {
    const int common = O_CLOEXEC | O_NONBLOCK;
    // Whatever is not a regular file (a FIFO, socket, device, directory, or
    // for writing a link) is refused before it is ever opened, so nothing
    // blocks and no device is touched.
    struct stat before;
    const int look = e.mode == FileMode::Input ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(directory.Descriptor(), real.c_str(), &before, look) == 0 &&
        !S_ISREG(before.st_mode)) {
        Fail(ErrorNumber::PathFileAccessError, where);
    }
    const std::vector<int> accesses = Accesses(e.mode);
    int refused = 0;  // errno of the last refused access
    for (std::size_t i = 0; i < accesses.size(); ++i) {
        const int access = accesses[i];
        // Reading may follow a link; writing never does.
        const int follow = access == O_RDONLY && e.mode == FileMode::Input ? 0 : O_NOFOLLOW;
        int fd = openat(directory.Descriptor(), real.c_str(), access | follow | common);
        if (fd < 0 && errno == ENOENT && i == 0) {
            if (e.mode == FileMode::Input) Fail(ErrorNumber::FileNotFound, ENOENT, where);
            fd = openat(directory.Descriptor(), real.c_str(),
                        access | O_CREAT | O_EXCL | O_NOFOLLOW | common, create_mode);
            if (fd < 0) Fail(dos_errors::CreateError(errno, e.mode), errno, where);
            directory.Made(real);
        }
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) {
                refused = errno;
                continue;
            }
            Fail(dos_errors::OpenError(errno, e.mode), errno, where);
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
        // O_NONBLOCK stays: it keeps a FIFO that took the place of the file
        // from blocking the opening, and means nothing for a regular file.
        e.can_read = access != O_WRONLY;
        e.can_write = access != O_RDONLY;
        e.write_refusal =
            refused == EROFS ? ErrorNumber::PermissionDenied : ErrorNumber::PathFileAccessError;
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        return fd;
    }
    Fail(dos_errors::OpenError(refused, e.mode), refused, where);
}

// An Output image that is to replace this name is being written.
bool PendingReplacement(const directory_names::Directory& directory, const std::string& real) {
    return std::any_of(Table().entries.begin(), Table().entries.end(), [&](const OpenEntry& e) {
        return e.open && e.replacing && e.directory.get() == &directory &&
               e.replacement.target == real;
    });
}

// The record length check, the sharing rules and the opening, into a free
// entry.
void OpenInto(OpenEntry& e, const FileName& name, FileMode mode, std::int16_t length,
              mode_t create_mode, const Where& where) {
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
        if (PendingReplacement(*directory, real)) Fail(ErrorNumber::FileAlreadyOpen, where);
    }

    OpenEntry fresh;
    fresh.mode = mode;
    fresh.record_length =
        mode == FileMode::Records ? (length < 0 ? kDefaultRecordLength : length) : 1;
    const int fd = OpenDescriptor(*directory, real, fresh, create_mode, where);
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

// An Output image: the target is checked as an Output opening would check it
// (a plain file that may be written and that nobody else holds), but the
// bytes go to a new hidden file beside it.
void OpenReplacement(OpenEntry& e, const FileName& name, const Where& where) {
    auto directory = file_names::DirectoryOf(name, where);
    const int dir_fd = directory->Descriptor();
    const std::string real = file_names::WrittenName(*directory, name.last);
    if (PendingReplacement(*directory, real)) Fail(ErrorNumber::FileAlreadyOpen, where);

    OpenEntry fresh;
    fresh.mode = FileMode::Output;
    fresh.can_write = true;
    file_replacement::TargetStatus target;
    struct stat st;
    if (fstatat(dir_fd, real.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Links, FIFOs, devices and directories are never written.
        if (!S_ISREG(st.st_mode)) Fail(ErrorNumber::PathFileAccessError, where);
        if (Conflicts(e, st.st_dev, st.st_ino, FileMode::Output)) {
            Fail(ErrorNumber::FileAlreadyOpen, where);
        }
        // A file marked read-only, or one this process may not write.
        if ((st.st_mode & kWriteBits) == 0) Fail(ErrorNumber::PathFileAccessError, where);
        if (faccessat(dir_fd, real.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
            const int error = errno;
            Fail(error == EROFS ? ErrorNumber::PermissionDenied : ErrorNumber::PathFileAccessError,
                 error, where);
        }
        if (share_locks::HeldByAnotherProcess(dir_fd, real)) {
            Fail(ErrorNumber::PermissionDenied, where);
        }
        fresh.dev = st.st_dev;
        fresh.ino = st.st_ino;
        target = {true, st.st_mode};
    } else if (errno != ENOENT) {
        const int error = errno;
        Fail(dos_errors::OpenError(error, FileMode::Output), error, where);
    }

    if (const int error = file_replacement::Begin(dir_fd, real, fresh.replacement, &target)) {
        // Every free name taken counts as a directory with no room.
        Fail(error == EEXIST ? ErrorNumber::TooManyFiles
                             : dos_errors::CreateError(error, FileMode::Output),
             error, where);
    }
    fresh.fd = fresh.replacement.fd;
    fresh.replacing = true;
    fresh.open = true;
    fresh.directory = std::move(directory);
    e = std::move(fresh);
}

// Flushes a replacement and renames it over its target; on failure the
// temporary goes and the target stays as it was.
void FinishReplacement(OpenEntry& e, const Where& where) {
    const std::string target = e.replacement.target;
    if (const int error =
            file_replacement::Commit(e.replacement, file_replacement::Existing::Replace)) {
        RunTimeError failure(error == EISDIR || error == ENOTEMPTY
                                 ? ErrorNumber::PathFileAccessError
                                 : dos_errors::WriteError(error),
                             where);
        failure.About(e.name).Because(error);
        DropReplacement(e);
        throw failure;
    }
    auto directory = std::move(e.directory);
    e = OpenEntry{};
    directory->Made(target);
}

OpenEntry& OpenNumber(FileNumber number, const Where& where) {
    if (number < 1 || number > kLastNumber || !Table().entries[number].open) {
        Fail(ErrorNumber::BadFileNumber, where);
    }
    return Table().entries[number];
}

OpenEntry& ImageSlot() {
    return Table().entries[kImageSlot];
}

// The byte offset of a block access, after the checks shared by reading and
// writing: the mode, the record length, the position.
std::int64_t BlockOffset(OpenEntry& e, std::optional<std::int32_t> position, std::uint16_t count,
                         const Where& where) {
    if (e.mode != FileMode::Bytes && e.mode != FileMode::Records) {
        FailOn(e, ErrorNumber::BadFileMode, 0, where);
    }
    if (e.mode == FileMode::Records && count > e.record_length) {
        FailOn(e, ErrorNumber::BadRecordLength, 0, where);
    }
    if (position) {
        if (*position <= 0) FailOn(e, ErrorNumber::BadRecordNumber, 0, where);
        e.position = *position - 1;
    }
    const std::int64_t offset = e.position * e.record_length;
    if (offset > kMaxOffset) FailOn(e, ErrorNumber::BadRecordNumber, 0, where);
    return offset;
}

// Reads up to count bytes at offset; returns how many arrived.
std::size_t ReadAt(const OpenEntry& e, void* destination, std::size_t count, std::int64_t offset,
                   const Where& where) {
    if (!e.can_read) FailOn(e, ErrorNumber::PathFileAccessError, 0, where);
    auto* out = static_cast<unsigned char*>(destination);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(e.fd, out + done, count - done, static_cast<off_t>(offset) + done);
        if (n < 0) FailOn(e, dos_errors::ReadError(errno), errno, where);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Writes count bytes at offset; a disk that takes fewer closes the file.
void WriteAt(OpenEntry& e, const void* source, std::size_t count, std::int64_t offset,
             const Where& where) {
    if (!e.can_write) FailOn(e, e.write_refusal, 0, where);
    // An Output image is written by its replacement, in order from its start.
    const int error = e.replacing
                          ? file_replacement::Write(e.replacement, source, count)
                          : file_io::WriteAll(e.fd, source, count, static_cast<off_t>(offset));
    if (error == 0) return;
    RunTimeError failure(dos_errors::WriteError(error), where);
    failure.About(e.name).Because(error);
    if (dos_errors::IsDiskFull(error)) CloseEntry(e);
    throw failure;
}

}  // namespace

namespace open_files {

bool HoldsFile(dev_t dev, ino_t ino) {
    return std::any_of(Table().entries.begin(), Table().entries.end(),
                       [&](const OpenEntry& e) { return e.open && e.dev == dev && e.ino == ino; });
}

}  // namespace open_files

namespace {

// The checks of a numbered opening, in their order, then the opening.
void OpenNumbered(std::string_view name, FileNumber number, FileMode mode, std::int16_t length,
                  mode_t create_mode, const Where& where) {
    if (number < 0 || number > kLastNumber) Fail(ErrorNumber::BadFileNumber, where);
    if (name.empty()) Fail(ErrorNumber::BadFileNumber, where);
    const FileName parsed = file_names::Parse(name, false, where);
    // A directory or drive with no file name is no name a file can have.
    if (parsed.last.empty()) Fail(ErrorNumber::BadFileName, where);
    if (number == 0) Fail(ErrorNumber::BadFileNumber, where);
    if (Table().entries[number].open) Fail(ErrorNumber::FileAlreadyOpen, where);
    OpenInto(Table().entries[number], parsed, mode, length, create_mode, where);
    Table().entries[number].name = name;
}

}  // namespace

void OpenFile(std::string_view name, FileNumber number, FileMode mode, std::int16_t length,
              const Where& where) {
    try {
        OpenNumbered(name, number, mode, length, kNewFileMode, where);
    } catch (RunTimeError& error) {
        error.About(name);
        throw;
    }
}

void OpenPrivateFile(std::string_view name, FileNumber number, std::int16_t length,
                     const Where& where) {
    try {
        OpenNumbered(name, number, FileMode::Records, length, kPrivateFileMode, where);
    } catch (RunTimeError& error) {
        error.About(name);
        throw;
    }
}

namespace {

// Where a scratch file without a name is made: the user's runtime directory,
// private to the user, or else the temporary directory. Only absolute paths
// from the environment are taken.
std::vector<std::string> UnnamedFilePlaces() {
    std::vector<std::string> places;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] == '/') places.emplace_back(value);
    }
    places.emplace_back("/tmp");
    return places;
}

// The room an unnamed file takes at once: a page of records and more.
constexpr off_t kUnnamedFileRoom = 4096;

// A place that takes a new file but has no room for its data (a full
// $XDG_RUNTIME_DIR) is no place for it: the room is taken when the file is
// made, so that the next place is tried then rather than the first record
// failing. A file system without the call is taken on trust. Closes fd and
// returns -1 with errno when there is no room.
int WithRoom(int fd) {
    if (fd < 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, kUnnamedFileRoom) == 0) return fd;
    const int error = errno;
    if (error != ENOSPC && error != EDQUOT) return fd;
    close(fd);
    errno = error;
    return -1;
}

// A new file that no directory names, readable and writable by its owner
// alone: O_TMPFILE where the file system has it, else a unique name made
// exclusively and removed at once. Returns the descriptor or -1 with errno.
int UnnamedFileIn(const std::string& place) {
    const int fd = file_io::OpenUnnamedFile(AT_FDCWD, place.c_str(), kPrivateFileMode);
    if (fd >= 0 || !file_io::NoUnnamedFiles(errno)) return WithRoom(fd);
    std::string name = place + "/.icondeck-XXXXXX";
    const int made = mkostemp(name.data(), O_CLOEXEC);
    if (made >= 0) unlink(name.c_str());
    return WithRoom(made);
}

}  // namespace

void OpenUnnamedFile(FileNumber number, std::int16_t length, const Where& where) {
    if (number < 1 || number > kLastNumber) Fail(ErrorNumber::BadFileNumber, where);
    if (Table().entries[number].open) Fail(ErrorNumber::FileAlreadyOpen, where);
    if (length == 0 || (length < 0 && length != kNoRecordLength)) {
        Fail(ErrorNumber::IllegalFunctionCall, where);
    }
    int fd = -1;
    int error = ENOENT;
    for (const std::string& place : UnnamedFilePlaces()) {
        fd = UnnamedFileIn(place);
        if (fd >= 0) break;
        error = errno;
    }
    if (fd < 0) Fail(dos_errors::CreateError(error, FileMode::Records), error, where);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int failure = errno;
        close(fd);
        Fail(ErrorNumber::DeviceIoError, failure, where);
    }
    OpenEntry& e = Table().entries[number];
    e = OpenEntry{};
    e.open = true;
    e.fd = fd;
    e.mode = FileMode::Records;
    e.record_length = length < 0 ? kDefaultRecordLength : length;
    e.can_read = true;
    e.can_write = true;
    e.dev = st.st_dev;
    e.ino = st.st_ino;
}

namespace {

bool OpenListed(std::string_view name, FileNumber number, const Where& where) {
    if (number < 1 || number > kLastNumber) Fail(ErrorNumber::BadFileNumber, where);
    CheckDosName(name, where);
    if (Table().entries[number].open) Fail(ErrorNumber::FileAlreadyOpen, where);
    auto directory = file_names::DirectoryOf(FileName{}, where);
    const auto found = directory->Find(name);
    if (!found || !found->plain) return false;
    const int fd = openat(directory->Descriptor(), found->real.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Gone, or now a link: nothing to show.
        if (errno == ENOENT || errno == ELOOP) return false;
        Fail(dos_errors::OpenError(errno, FileMode::Bytes), errno, where);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    OpenEntry& e = Table().entries[number];
    if (Conflicts(e, st.st_dev, st.st_ino, FileMode::Bytes)) {
        close(fd);
        Fail(ErrorNumber::FileAlreadyOpen, where);
    }
    if (const auto refusal = share_locks::Take(fd, st.st_dev, st.st_ino, false)) {
        close(fd);
        Fail(*refusal, where);
    }
    e = OpenEntry{};
    e.open = true;
    e.fd = fd;
    e.mode = FileMode::Bytes;
    e.can_read = true;
    e.dev = st.st_dev;
    e.ino = st.st_ino;
    e.name = name;
    return true;
}

}  // namespace

bool OpenListedFile(std::string_view name, FileNumber number, const Where& where) {
    try {
        return OpenListed(name, number, where);
    } catch (RunTimeError& error) {
        error.About(name);
        throw;
    }
}

std::int32_t FileLength(FileNumber number, const Where& where) {
    const OpenEntry& e = OpenNumber(number, where);
    struct stat st;
    if (fstat(e.fd, &st) != 0) FailOn(e, ErrorNumber::DeviceIoError, errno, where);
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
        for (OpenEntry& e : Table().entries) CloseEntry(e);
        return;
    }
    for (FileNumber number : numbers) {
        if (number >= 1 && number <= kLastNumber) CloseEntry(Table().entries[number]);
    }
}

void OpenImageFile(std::string_view name, FileMode mode, const Where& where) {
    if (name.empty()) Fail(ErrorNumber::BadFileNumber, where);
    const FileName parsed = file_names::Parse(name, false, where);
    if (parsed.last.empty()) Fail(ErrorNumber::BadFileName, where);
    if (ImageSlot().open) Fail(ErrorNumber::FileAlreadyOpen, where);
    try {
        if (mode == FileMode::Output) {
            OpenReplacement(ImageSlot(), parsed, where);
        } else {
            OpenInto(ImageSlot(), parsed, mode, kNoRecordLength, kNewFileMode, where);
        }
    } catch (RunTimeError& error) {
        error.About(name);
        throw;
    }
    ImageSlot().name = name;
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

void FinishImageFile(const Where& where) {
    OpenEntry& e = ImageSlot();
    if (!e.open) Fail(ErrorNumber::BadFileNumber, where);
    if (!e.replacing) {
        CloseEntry(e);
        return;
    }
    FinishReplacement(e, where);
}

void CloseImageFile() {
    CloseEntry(ImageSlot());
}

}  // namespace icondeck
