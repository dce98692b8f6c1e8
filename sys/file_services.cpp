#include "sys/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "sys/directory_names.h"
#include "sys/dos_names.h"

namespace icondeck {

namespace {

namespace dn = directory_names;

constexpr int kLastNumber = 255;
constexpr int kImageSlot = kLastNumber + 1;
constexpr std::int64_t kMaxOffset = 0xFFFFFFFFLL;

// One sharing lock per distinct open file, on the descriptor of its first
// opening. That descriptor stays open while any other opening of the file in
// the program does, so closing one of them keeps the file held. Further
// openings inside the program take no lock of their own: the open-file table
// decides between them.
struct Lock {
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;  // -1 when the file system has no locks
    short type = F_RDLCK;
    bool writable = false;
    int users = 0;
};

struct OpenEntry {
    bool open = false;
    int fd = -1;
    FileMode mode = FileMode::Bytes;
    std::int32_t record_length = 1;
    std::int64_t position = 0;  // record index or byte offset, from 0
    bool can_read = false;
    bool can_write = false;
    int write_refusal = 75;  // the error of a write to a file opened for reading only
    dev_t dev = 0;
    ino_t ino = 0;
};

std::array<OpenEntry, kImageSlot + 1> g_table;  // 1..255 by number, then the image slot
std::vector<Lock> g_locks;

struct Search {
    bool active = false;
    std::shared_ptr<dn::Directory> directory;
    dos_names::Pattern pattern{};
    std::size_t next = 0;
};
Search g_search;

[[noreturn]] void Fail(int number, const Where& where) {
    throw RunTimeError(number, where);
}

struct Name {
    std::string directory;  // "" for the current directory
    std::string last;       // the last component, possibly empty
};

// Checks a name as the file system would and splits it. Both separators are
// accepted; "C:" is the one drive.
Name ParseName(std::string_view text, bool wild_cards, const Where& where) {
    if (text.size() >= 2 && text[1] == ':' &&
        ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
        if (text[0] != 'C' && text[0] != 'c') Fail(68, where);
        text.remove_prefix(2);
    }
    std::string path(text);
    for (char& c : path) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') c = '/';
        if (wild_cards && (c == '*' || c == '?')) continue;
        if (dos_names::IsRefusedInName(u)) Fail(64, where);
    }
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return Name{"", path};
    return Name{path.substr(0, slash + 1), path.substr(slash + 1)};
}

int DirectoryErrorNumber(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return 75;
        case ENAMETOOLONG:
            return 64;
        case EMFILE:
        case ENFILE:
            return 67;
        case EIO:
            return 57;
        default:
            return 76;
    }
}

std::shared_ptr<dn::Directory> DirectoryOf(const Name& name, const Where& where) {
    int error = 0;
    auto directory = dn::OpenDirectory(name.directory, error);
    if (!directory) Fail(DirectoryErrorNumber(error), where);
    return directory;
}

std::string RealName(const dn::Directory& directory, const std::string& last) {
    const dn::Entry* entry = dn::Find(directory, last);
    return entry != nullptr ? entry->real : last;
}

bool Shares(FileMode mode) {
    return mode == FileMode::Bytes || mode == FileMode::Records || mode == FileMode::Input;
}

// Another entry holds the same file in a way that excludes this opening.
bool Conflicts(const OpenEntry& self, dev_t dev, ino_t ino, FileMode mode) {
    for (const OpenEntry& e : g_table) {
        if (&e == &self || !e.open || e.dev != dev || e.ino != ino) continue;
        if (!Shares(e.mode) || !Shares(mode)) return true;
    }
    return false;
}

bool OutputOpen() {
    for (const OpenEntry& e : g_table) {
        if (e.open && e.mode == FileMode::Output) return true;
    }
    return false;
}

bool IsOpen(dev_t dev, ino_t ino) {
    for (const OpenEntry& e : g_table) {
        if (e.open && e.dev == dev && e.ino == ino) return true;
    }
    return false;
}

int OpenErrorNumber(int error, FileMode mode) {
    switch (error) {
        case ENOTDIR:
            return 76;
        case EACCES:
        case EPERM:
        case ELOOP:  // a symbolic link, never opened for writing
        case EISDIR:
            return 75;
        case EROFS:
            return 70;
        case EMFILE:
        case ENFILE:
            return 67;
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ:
            return 64;
        case EIO:
            return 57;
        default:
            return mode == FileMode::Input ? 53 : mode == FileMode::Output ? 67 : 75;
    }
}

int CreateErrorNumber(int error, FileMode mode) {
    switch (error) {
        case ENOENT:
            return 76;
        case ENOSPC:
        case EDQUOT:
        case EMLINK:
            return 67;
        default:
            return OpenErrorNumber(error, mode);
    }
}

bool LocksUnsupported(int error) {
    return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

bool SetLock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

Lock* FindLock(dev_t dev, ino_t ino) {
    for (Lock& lock : g_locks) {
        if (lock.dev == dev && lock.ino == ino) return &lock;
    }
    return nullptr;
}

bool EntryHolds(int fd) {
    for (const OpenEntry& e : g_table) {
        if (e.open && e.fd == fd) return true;
    }
    return false;
}

// Holds the file against other processes as the mode asks: writers alone,
// readers together. Returns the error number, 0 when held.
int TakeLock(int fd, const OpenEntry& e) {
    const short type = e.can_write ? F_WRLCK : F_RDLCK;
    Lock* lock = FindLock(e.dev, e.ino);
    if (lock == nullptr) {
        Lock fresh{e.dev, e.ino, -1, type, e.can_write, 1};
        if (SetLock(fd, type)) {
            fresh.fd = fd;
        } else if (!LocksUnsupported(errno)) {
            return 70;
        }
        g_locks.push_back(fresh);
        return 0;
    }
    if (lock->fd >= 0 && lock->type == F_RDLCK && type == F_WRLCK) {
        if (lock->writable) {
            if (!SetLock(lock->fd, F_WRLCK)) return 70;
        } else {
            // A read-only descriptor cannot hold a write lock: the lock moves
            // to this opening's description.
            SetLock(lock->fd, F_UNLCK);
            if (!SetLock(fd, F_WRLCK)) {
                SetLock(lock->fd, F_RDLCK);
                return 70;
            }
            if (!EntryHolds(lock->fd)) close(lock->fd);
            lock->fd = fd;
            lock->writable = true;
        }
        lock->type = F_WRLCK;
    }
    ++lock->users;
    return 0;
}

void CloseEntry(OpenEntry& e) {
    if (!e.open) return;
    // An Output file ends at its last written byte.
    if (e.mode == FileMode::Output && ftruncate(e.fd, static_cast<off_t>(e.position)) != 0) {
        // Nothing to report from a close.
    }
    Lock* lock = FindLock(e.dev, e.ino);
    const bool keeps_lock = lock != nullptr && lock->fd == e.fd && lock->users > 1;
    if (!keeps_lock) close(e.fd);
    if (lock != nullptr && --lock->users == 0) {
        if (lock->fd >= 0 && lock->fd != e.fd) close(lock->fd);
        *lock = g_locks.back();
        g_locks.pop_back();
    }
    e = OpenEntry{};
}

// Step 6 and 7 of an opening: the access of the mode with its fall-backs, or
// the creation of a missing file. Returns the descriptor.
int OpenDescriptor(dn::Directory& directory, const std::string& real, OpenEntry& e,
                   const Where& where) {
    const int common = O_CLOEXEC | O_NONBLOCK;
    std::vector<int> accesses;
    switch (e.mode) {
        case FileMode::Bytes:
        case FileMode::Records:
            accesses = {O_RDWR, O_WRONLY, O_RDONLY};
            break;
        case FileMode::Output:
            accesses = {O_WRONLY};
            break;
        case FileMode::Input:
            accesses = {O_RDONLY};
            break;
    }
    int refused = 0;  // errno of the last refused access
    for (std::size_t i = 0; i < accesses.size(); ++i) {
        const int access = accesses[i];
        // Reading may follow a link; writing never does.
        const int follow = access == O_RDONLY && e.mode == FileMode::Input ? 0 : O_NOFOLLOW;
        int fd = openat(directory.fd, real.c_str(), access | follow | common);
        if (fd < 0 && errno == ENOENT && i == 0) {
            if (e.mode == FileMode::Input) Fail(53, where);
            fd = openat(directory.fd, real.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | common,
                        0666);
            if (fd < 0) Fail(CreateErrorNumber(errno, e.mode), where);
            dn::Refresh(directory, real);
        }
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) {
                refused = errno;
                continue;
            }
            Fail(OpenErrorNumber(errno, e.mode), where);
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            Fail(75, where);
        }
        // No write permission bit at all marks the file read-only, also for
        // a program that could write it anyway.
        if (access != O_RDONLY && (st.st_mode & 0222) == 0) {
            close(fd);
            refused = EACCES;
            continue;
        }
        // O_NONBLOCK stays: it kept a FIFO from blocking the opening and
        // means nothing for a regular file.
        e.can_read = access != O_WRONLY;
        e.can_write = access != O_RDONLY;
        e.write_refusal = refused == EROFS ? 70 : 75;
        e.dev = st.st_dev;
        e.ino = st.st_ino;
        return fd;
    }
    Fail(OpenErrorNumber(refused, e.mode), where);
}

// Steps 4 to 9 of an opening, into a free entry.
void OpenInto(OpenEntry& e, const Name& name, FileMode mode, std::int16_t length,
              const Where& where) {
    if (length == 0 || (length < 0 && length != kNoRecordLength)) Fail(5, where);
    auto directory = DirectoryOf(name, where);
    const std::string real = RealName(*directory, name.last);

    // A refusal by the table comes before any by the file system; it is only
    // possible where an Output opening is involved.
    if (!Shares(mode) || OutputOpen()) {
        struct stat st;
        const int follow = mode == FileMode::Input ? 0 : AT_SYMLINK_NOFOLLOW;
        if (fstatat(directory->fd, real.c_str(), &st, follow) == 0 && S_ISREG(st.st_mode) &&
            Conflicts(e, st.st_dev, st.st_ino, mode)) {
            Fail(55, where);
        }
    }

    OpenEntry fresh;
    fresh.mode = mode;
    fresh.record_length = mode == FileMode::Records ? (length < 0 ? 128 : length) : 1;
    const int fd = OpenDescriptor(*directory, real, fresh, where);
    if (Conflicts(e, fresh.dev, fresh.ino, mode)) {
        close(fd);
        Fail(55, where);
    }
    if (const int number = TakeLock(fd, fresh); number != 0) {
        close(fd);
        Fail(number, where);
    }
    fresh.fd = fd;
    fresh.open = true;
    e = fresh;
}

OpenEntry& OpenNumber(FileNumber number, const Where& where) {
    if (number < 1 || number > kLastNumber || !g_table[number].open) Fail(52, where);
    return g_table[number];
}

// The byte offset of a block access, after steps 1 to 4 shared by reading
// and writing.
std::int64_t BlockOffset(OpenEntry& e, std::optional<std::int32_t> position, std::uint16_t count,
                         const Where& where) {
    if (e.mode != FileMode::Bytes && e.mode != FileMode::Records) Fail(54, where);
    if (e.mode == FileMode::Records && count > e.record_length) Fail(59, where);
    if (position) {
        if (*position <= 0) Fail(63, where);
        e.position = *position - 1;
    }
    const std::int64_t offset = e.position * e.record_length;
    if (offset > kMaxOffset) Fail(63, where);
    return offset;
}

// Reads up to count bytes at offset; returns how many arrived.
std::size_t ReadAt(const OpenEntry& e, void* destination, std::size_t count, std::int64_t offset,
                   const Where& where) {
    if (!e.can_read) Fail(75, where);
    auto* out = static_cast<unsigned char*>(destination);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = pread(e.fd, out + done, count - done, static_cast<off_t>(offset) + done);
        if (n < 0) Fail(errno == EIO ? 72 : 75, where);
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
        const int error = n < 0 ? errno : ENOSPC;
        if (error == EIO) Fail(25, where);
        if (error == EROFS) Fail(70, where);
        if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
            CloseEntry(e);
            Fail(61, where);
        }
        Fail(75, where);
    }
}

// The entries of the search's directory from position next on that are
// plain files matching the pattern: the first one's name, or "".
std::string Continue(Search& search) {
    dn::Directory& d = *search.directory;
    dn::Update(d);
    while (search.next < d.entries.size()) {
        const dn::Entry& entry = d.entries[search.next++];
        if (entry.present && entry.plain && dos_names::Matches(search.pattern, entry.reported)) {
            return entry.reported;
        }
    }
    search = Search{};
    return "";
}

bool HasWildCard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool HeldByAnotherProcess(const dn::Directory& directory, const std::string& real) {
    const int fd =
        openat(directory.fd, real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    close(fd);
    return held;
}

void DeleteOne(dn::Directory& directory, const std::string& real, const Where& where) {
    struct stat st;
    if (fstatat(directory.fd, real.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail(53, where);
    if (S_ISLNK(st.st_mode)) Fail(75, where);
    if (IsOpen(st.st_dev, st.st_ino)) Fail(55, where);
    if ((st.st_mode & 0222) == 0) Fail(75, where);
    if (faccessat(directory.fd, real.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        Fail(75, where);
    }
    if (HeldByAnotherProcess(directory, real)) Fail(75, where);
    if (unlinkat(directory.fd, real.c_str(), 0) != 0) {
        switch (errno) {
            case EACCES:
            case EPERM:
            case EBUSY:
                Fail(75, where);
            case EROFS:
                Fail(70, where);
            case EIO:
                Fail(57, where);
            default:
                Fail(53, where);
        }
    }
    dn::Refresh(directory, real);
}

}  // namespace

std::string FindFirst(std::string_view pattern, const Where& where) {
    Name name = ParseName(pattern, true, where);
    g_search = Search{};
    if (name.last.empty()) name.last = "*.*";
    int error = 0;
    auto directory = dn::OpenDirectory(name.directory, error);
    // Out of descriptors nothing can be said about the directory: that is
    // an error, not an empty listing.
    if (!directory && (error == EMFILE || error == ENFILE)) Fail(67, where);
    if (!directory) return "";
    if (directory->stale) Fail(67, where);  // it could not be read
    g_search.active = true;
    g_search.directory = std::move(directory);
    g_search.pattern = dos_names::ParsePattern(name.last);
    return Continue(g_search);
}

std::string FindNext(const Where& where) {
    if (!g_search.active) Fail(5, where);
    return Continue(g_search);
}

void OpenFile(std::string_view name, FileNumber number, FileMode mode, std::int16_t length,
              const Where& where) {
    if (number < 0 || number > kLastNumber) Fail(52, where);
    if (name.empty()) Fail(52, where);
    const Name parsed = ParseName(name, false, where);
    // A directory or drive with no file name is no name a file can have.
    if (parsed.last.empty()) Fail(64, where);
    if (number == 0) Fail(52, where);
    if (g_table[number].open) Fail(55, where);
    OpenInto(g_table[number], parsed, mode, length, where);
}

std::int32_t FileLength(FileNumber number, const Where& where) {
    const OpenEntry& e = OpenNumber(number, where);
    struct stat st;
    if (fstat(e.fd, &st) != 0) Fail(57, where);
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
        for (OpenEntry& e : g_table) CloseEntry(e);
        return;
    }
    for (FileNumber number : numbers) {
        if (number >= 1 && number <= kLastNumber) CloseEntry(g_table[number]);
    }
}

void DeleteFiles(std::string_view name, const Where& where) {
    if (name.empty()) Fail(52, where);
    const Name parsed = ParseName(name, true, where);
    // An empty last component would mean every file of the directory.
    if (parsed.last.empty()) Fail(52, where);
    int error = 0;
    auto directory = dn::OpenDirectory(parsed.directory, error);
    if (!directory) Fail(53, where);

    // A search record of its own: the names are collected first, in
    // directory order, and the directory search is left alone.
    std::vector<std::string> matches;
    if (HasWildCard(parsed.last)) {
        const auto pattern = dos_names::ParsePattern(parsed.last);
        for (const dn::Entry& entry : directory->entries) {
            if (entry.present && entry.plain && dos_names::Matches(pattern, entry.reported)) {
                matches.push_back(entry.real);
            }
        }
    } else {
        const dn::Entry* entry = dn::Find(*directory, parsed.last);
        const std::string real = entry != nullptr ? entry->real : parsed.last;
        struct stat st;
        if (real.front() != '.' &&
            fstatat(directory->fd, real.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // A symbolic link is no plain file, but deleting through one is
            // refused rather than reported missing.
            if (S_ISLNK(st.st_mode)) Fail(75, where);
            if (S_ISREG(st.st_mode)) matches.push_back(real);
        }
    }
    if (matches.empty()) Fail(53, where);
    for (const std::string& real : matches) DeleteOne(*directory, real, where);
}

bool FileExists(std::string_view name, const Where& where) {
    if (name.empty()) Fail(52, where);
    const Name parsed = ParseName(name, false, where);
    if (parsed.last.empty()) return false;
    int error = 0;
    auto directory = dn::OpenDirectory(parsed.directory, error);
    if (!directory) return false;
    const dn::Entry* entry = dn::Find(*directory, parsed.last);
    return entry != nullptr && entry->plain;
}

void OpenImageFile(std::string_view name, FileMode mode, const Where& where) {
    if (name.empty()) Fail(52, where);
    const Name parsed = ParseName(name, false, where);
    if (parsed.last.empty()) Fail(64, where);
    if (g_table[kImageSlot].open) Fail(55, where);
    OpenInto(g_table[kImageSlot], parsed, mode, kNoRecordLength, where);
}

std::uint32_t ReadImageFile(void* destination, std::uint32_t count, const Where& where) {
    OpenEntry& e = g_table[kImageSlot];
    if (!e.open) Fail(52, where);
    const std::size_t got = ReadAt(e, destination, count, e.position, where);
    e.position += static_cast<std::int64_t>(got);
    return static_cast<std::uint32_t>(got);
}

void WriteImageFile(const void* source, std::uint32_t count, const Where& where) {
    OpenEntry& e = g_table[kImageSlot];
    if (!e.open) Fail(52, where);
    WriteAt(e, source, count, e.position, where);
    e.position += count;
}

void CloseImageFile() {
    CloseEntry(g_table[kImageSlot]);
}

}  // namespace icondeck
