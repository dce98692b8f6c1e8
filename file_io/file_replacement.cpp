#include "file_io/file_replacement.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "file_io/file_modes.h"
#include "file_io/file_writes.h"

namespace icondeck::file_replacement {

namespace {

using file_io::kNewFileMode;
using file_io::kPermissionBits;
// Temporary names tried before giving up; a name is only taken when a
// process of the same number left it behind.
constexpr int kTemporaryNameTries = 100;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Where an open file can be named again, for linking an unnamed one.
constexpr char kOwnDescriptors[] = "/proc/self/fd";

// Replacements under way, as a signal handler can read them: a slot is
// filled before its temporary is created and emptied after it is renamed
// or removed, so a handler that runs in between removes at most a name
// that is already gone.
constexpr std::size_t kSlots = 4;
constexpr std::size_t kSlotNameBytes = 64;
struct TemporarySlot {
    volatile sig_atomic_t live = 0;
    int directory = -1;
    char name[kSlotNameBytes] = {};
};

struct State {
    Flush flush = Flush::EachFile;
    // This process's number and a serial make the temporary names; the
    // number is taken again in a forked child.
    pid_t pid = 0;
    unsigned serial = 0;
    bool umask_known = false;
    mode_t umask_bits = 0;
    bool signals_arranged = false;
    // Whether new files start unnamed (O_TMPFILE); given up for the process
    // once the system or a file system refuses it, or there is no /proc to
    // name them through.
    bool unnamed_checked = false;
    bool unnamed_usable = false;
    // Whether an unnamed file is linked through its descriptor alone; given
    // up once the system refuses it.
    bool link_by_descriptor = true;
    std::array<TemporarySlot, kSlots> slots;
    // Directories renamed into under Flush::EachFile, not flushed yet: a
    // descriptor of each, with its identity.
    struct Written {
        dev_t dev;
        ino_t ino;
        int fd;
    };
    std::vector<Written> written;
};
State g_state;

// A forked child has its own number; the parent's temporaries and
// directories to flush stay the parent's, for a signal to the child must not
// take them away.
void ForgetPidInChild() {
    g_state.pid = 0;
    for (TemporarySlot& slot : g_state.slots) slot.live = 0;
    g_state.written.clear();
}

pid_t OwnPid() {
    if (g_state.pid == 0) {
        static bool atfork_installed = false;
        if (!atfork_installed) {
            pthread_atfork(nullptr, nullptr, ForgetPidInChild);
            atfork_installed = true;
        }
        g_state.pid = getpid();
    }
    return g_state.pid;
}

// A hidden name of this process's own for a temporary, a new one each call.
std::string NextTemporaryName() {
    return ".icondeck-" + std::to_string(OwnPid()) + "-" + std::to_string(++g_state.serial) +
           ".tmp";
}

// The process's umask, read once: the program never changes it.
mode_t UmaskBits() {
    if (!g_state.umask_known) {
        g_state.umask_bits = umask(0);
        umask(g_state.umask_bits);
        g_state.umask_known = true;
    }
    return g_state.umask_bits;
}

void RemoveTemporaries(int signal_number) {
    for (TemporarySlot& slot : g_state.slots) {
        if (slot.live) unlinkat(slot.directory, slot.name, 0);
    }
    // Ends the process as the signal would have, exit status included.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
}

int TakeSlot(int directory, const std::string& name) {
    if (name.size() >= kSlotNameBytes) return -1;
    for (std::size_t i = 0; i < kSlots; ++i) {
        TemporarySlot& slot = g_state.slots[i];
        if (slot.live) continue;
        slot.directory = directory;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        // The handler reads the name only once live says it is whole.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.live = 1;
        return static_cast<int>(i);
    }
    return -1;  // more at once than the handler keeps: no removal on a signal
}

void FreeSlot(Replacement& r) {
    if (r.slot >= 0) g_state.slots[static_cast<std::size_t>(r.slot)].live = 0;
    r.slot = -1;
}

// Keeps the directory for FlushDirectories, once.
int RememberDirectory(int directory) {
    struct stat st;
    if (fstat(directory, &st) != 0) return errno;
    for (const State::Written& w : g_state.written) {
        if (w.dev == st.st_dev && w.ino == st.st_ino) return 0;
    }
    const int fd = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return errno;
    g_state.written.push_back({st.st_dev, st.st_ino, fd});
    return 0;
}

bool UnnamedUsable() {
    if (!g_state.unnamed_checked) {
        g_state.unnamed_checked = true;
        g_state.unnamed_usable = access(kOwnDescriptors, X_OK) == 0;
    }
    return g_state.unnamed_usable;
}

// A new file with no name yet in the directory: it appears only when it is
// linked under its name, whole, and nothing of it is left behind when the
// process ends before that, even by a kill. -1 when it cannot be had (then
// a named temporary does the work).
int OpenUnnamed(int directory, mode_t permissions) {
    if (!UnnamedUsable()) return -1;
    const int fd = file_io::OpenUnnamedFile(directory, ".", permissions);
    // Any other failure the named temporary meets and reports itself.
    if (fd < 0 && file_io::NoUnnamedFiles(errno)) g_state.unnamed_usable = false;
    return fd;
}

// Gives the unnamed file its name, which must be free: EEXIST when it is not.
// Through the descriptor itself where the system allows it to any process
// that opened the file (Linux 6.10 on); else through its name under /proc,
// whose walk costs several times as much, and from then on for the process.
int LinkUnnamed(int fd, int directory, const std::string& name) {
    if (g_state.link_by_descriptor) {
        if (linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        // Refused without the capability: ENOENT (EPERM from some kernels).
        if (errno != ENOENT && errno != EPERM) return errno;
    }
    const std::string self = std::string(kOwnDescriptors) + "/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        return errno;
    }
    g_state.link_by_descriptor = false;
    return 0;
}

// Why a target of that kind is never written over: 0 for a plain file.
int KindRefusal(mode_t mode) {
    if (S_ISLNK(mode)) return ELOOP;
    if (S_ISDIR(mode)) return EISDIR;
    if (!S_ISREG(mode)) return ENXIO;
    return 0;
}

// Gives the unnamed file a temporary name (a signal removes it, as any
// temporary) and moves it over the target.
int LinkUnnamedOver(Replacement& r) {
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        std::string name = NextTemporaryName();
        const int slot = TakeSlot(r.directory, name);
        const int error = LinkUnnamed(r.fd, r.directory, name);
        if (error != 0) {
            if (slot >= 0) g_state.slots[static_cast<std::size_t>(slot)].live = 0;
            if (error == EEXIST) continue;
            return error;
        }
        const int moved =
            renameat(r.directory, name.c_str(), r.directory, r.target.c_str()) == 0 ? 0 : errno;
        if (moved != 0) unlinkat(r.directory, name.c_str(), 0);
        if (slot >= 0) g_state.slots[static_cast<std::size_t>(slot)].live = 0;
        return moved;
    }
    return EEXIST;
}

// The unnamed file fd moved over what another process has put at the
// target since Begin: only a plain file, whose bits it takes.
int ReplaceWhatCameMeanwhile(Replacement& r, int fd) {
    struct stat st;
    if (fstatat(r.directory, r.target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const int refusal = KindRefusal(st.st_mode)) return refusal;
        // Should this fail, the new file has the bits of a new file.
        (void)fchmod(fd, st.st_mode & kPermissionBits);
    } else if (errno != ENOENT) {
        return errno;
    }
    r.fd = fd;
    const int error = LinkUnnamedOver(r);
    r.fd = -1;
    return error;
}

// The unnamed file flushed as the policy says, named, and closed.
int CommitUnnamed(Replacement& r, Existing existing) {
    const int fd = std::exchange(r.fd, -1);
    r.unnamed = false;
    int error = 0;
    if (g_state.flush == Flush::EachFile && fdatasync(fd) != 0 && errno != EINVAL &&
        errno != EROFS) {
        error = errno;
    }
    if (error == 0) {
        error = LinkUnnamed(fd, r.directory, r.target);
        // Another process took the free name meanwhile: a plain file is
        // replaced all the same, as the caller asked, never kept beside it,
        // and keeps its permission bits; anything else is refused as it
        // would have been had it been there from the start.
        if (error == EEXIST && existing == Existing::Replace) {
            error = ReplaceWhatCameMeanwhile(r, fd);
        }
        // A late write failure shows at the close; the new name then goes
        // again, for the target was free before.
        if (close(fd) != 0 && errno != EINTR && error == 0) {
            error = errno;
            unlinkat(r.directory, r.target.c_str(), 0);
        }
    } else {
        close(fd);
    }
    if (error != 0) return error;
    if (g_state.flush == Flush::EachFile) return RememberDirectory(r.directory);
    return 0;
}

// Moves the temporary onto the name without replacing anything there. File
// systems without the no-replace rename get a hard link instead, which
// fails the same way when the name exists.
int RenameNoReplace(int dir, const std::string& from, const std::string& to) {
    if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
    unlinkat(dir, from.c_str(), 0);
    return 0;
}

}  // namespace

void SetFlush(Flush flush) {
    g_state.flush = flush;
}

namespace {

void RemoveTemporariesOnSignals() {
    if (g_state.signals_arranged) return;
    g_state.signals_arranged = true;
    for (const int signal_number : kEndingSignals) {
        struct sigaction present {};
        if (sigaction(signal_number, nullptr, &present) != 0) continue;
        const bool by_default =
            (present.sa_flags & SA_SIGINFO) == 0 && present.sa_handler == SIG_DFL;
        if (!by_default) continue;
        struct sigaction removal {};
        removal.sa_handler = RemoveTemporaries;
        sigemptyset(&removal.sa_mask);
        for (const int other : kEndingSignals) sigaddset(&removal.sa_mask, other);
        removal.sa_flags = SA_RESETHAND;
        sigaction(signal_number, &removal, nullptr);
    }
}

}  // namespace

int Begin(int directory, const std::string& target, Replacement& r, const TargetStatus* known) {
    RemoveTemporariesOnSignals();
    r = Replacement{};
    TargetStatus status;
    if (known != nullptr) {
        status = *known;
    } else {
        struct stat st;
        if (fstatat(directory, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            status = {true, st.st_mode};
        } else if (errno != ENOENT) {
            return errno;
        }
    }
    mode_t permissions = kNewFileMode;
    const bool existed = status.exists;
    if (existed) {
        if (const int refusal = KindRefusal(status.mode)) return refusal;
        permissions = status.mode & kPermissionBits;
    } else if (const int fd = OpenUnnamed(directory, permissions); fd >= 0) {
        r.directory = directory;
        r.target = target;
        r.fd = fd;
        r.unnamed = true;
        return 0;
    }
    int error = EEXIST;
    for (int tries = 0; tries < kTemporaryNameTries; ++tries) {
        std::string name = NextTemporaryName();
        const int slot = TakeSlot(directory, name);
        // Created with the old file's bits, which the umask can only narrow:
        // the temporary is never more open than the file it becomes.
        const int fd = openat(directory, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
        if (fd < 0) {
            error = errno;
            if (slot >= 0) g_state.slots[static_cast<std::size_t>(slot)].live = 0;
            if (error == EEXIST) continue;
            return error;
        }
        r.directory = directory;
        r.target = target;
        r.temporary = std::move(name);
        r.fd = fd;
        r.slot = slot;
        // Should this fail, the new file has the narrower bits of a new file.
        if (existed && (permissions & UmaskBits()) != 0) (void)fchmod(fd, permissions);
        return 0;
    }
    return error;
}

int Write(Replacement& r, const void* bytes, std::size_t count) {
    return file_io::WriteAll(r.fd, bytes, count);
}

int Commit(Replacement& r, Existing existing) {
    if (r.unnamed) return CommitUnnamed(r, existing);
    // The data reaches the disk before the name does. A file system that
    // offers no flush is no failure.
    if (g_state.flush == Flush::EachFile && fdatasync(r.fd) != 0 && errno != EINVAL &&
        errno != EROFS) {
        const int error = errno;
        Abandon(r);
        return error;
    }
    // A file system that writes back late (over a network) reports a failed
    // write here; EINTR leaves the descriptor closed all the same.
    const int fd = std::exchange(r.fd, -1);
    if (close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        Abandon(r);
        return error;
    }
    const int error =
        existing == Existing::Replace
            ? (renameat(r.directory, r.temporary.c_str(), r.directory, r.target.c_str()) == 0
                   ? 0
                   : errno)
            : RenameNoReplace(r.directory, r.temporary, r.target);
    if (error != 0) {
        Abandon(r);
        return error;
    }
    FreeSlot(r);
    r.temporary.clear();
    if (g_state.flush == Flush::EachFile) return RememberDirectory(r.directory);
    return 0;
}

void Abandon(Replacement& r) {
    if (r.unnamed) {
        close(std::exchange(r.fd, -1));
        r.unnamed = false;
        return;
    }
    if (r.temporary.empty()) return;
    if (r.fd >= 0) close(r.fd);
    r.fd = -1;
    unlinkat(r.directory, r.temporary.c_str(), 0);
    FreeSlot(r);
    r.temporary.clear();
}

int FlushDirectories() {
    int first_error = 0;
    for (const State::Written& w : g_state.written) {
        if (fsync(w.fd) != 0 && errno != EINVAL && errno != EROFS && first_error == 0) {
            first_error = errno;
        }
        close(w.fd);
    }
    g_state.written.clear();
    return first_error;
}

}  // namespace icondeck::file_replacement
