#include "sys/dos_files/private/share_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace icondeck::share_locks {

namespace {

// The lock sits on the descriptor of the file's first opening. When that
// opening closes while others of the file remain, its descriptor stays open
// for the lock alone, so the file stays held.
struct Lock {
    dev_t dev = 0;
    ino_t ino = 0;
    int fd = -1;  // -1 when the file system has no locks
    short type = F_RDLCK;
    bool writable = false;  // fd was opened with write access
    bool fd_in_use = true;  // fd is still an opening's own descriptor
    int users = 0;
};

struct LockTable {
    std::vector<Lock> locks;
};
LockTable g_table;

bool LocksUnsupported(int error) {
    return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS;
}

bool SetLock(int fd, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

Lock* Find(dev_t dev, ino_t ino) {
    for (Lock& lock : g_table.locks) {
        if (lock.dev == dev && lock.ino == ino) return &lock;
    }
    return nullptr;
}

}  // namespace

std::optional<ErrorNumber> Take(int fd, dev_t dev, ino_t ino, bool for_writing) {
    const short type = for_writing ? F_WRLCK : F_RDLCK;
    Lock* lock = Find(dev, ino);
    if (lock == nullptr) {
        Lock fresh{dev, ino, -1, type, for_writing, true, 1};
        if (SetLock(fd, type)) {
            fresh.fd = fd;
        } else if (!LocksUnsupported(errno)) {
            return ErrorNumber::PermissionDenied;
        }
        g_table.locks.push_back(fresh);
        return std::nullopt;
    }
    if (lock->fd >= 0 && lock->type == F_RDLCK && type == F_WRLCK) {
        if (lock->writable) {
            if (!SetLock(lock->fd, F_WRLCK)) return ErrorNumber::PermissionDenied;
        } else {
            // A read-only descriptor cannot hold a write lock: the lock moves
            // to this opening's description.
            SetLock(lock->fd, F_UNLCK);
            if (!SetLock(fd, F_WRLCK)) {
                SetLock(lock->fd, F_RDLCK);
                return ErrorNumber::PermissionDenied;
            }
            if (!lock->fd_in_use) close(lock->fd);
            lock->fd = fd;
            lock->writable = true;
            lock->fd_in_use = true;
        }
        lock->type = F_WRLCK;
    }
    ++lock->users;
    return std::nullopt;
}

bool Release(int fd, dev_t dev, ino_t ino) {
    Lock* lock = Find(dev, ino);
    if (lock == nullptr) return true;
    const bool keeps_fd = lock->fd == fd && lock->users > 1;
    if (keeps_fd) lock->fd_in_use = false;
    if (--lock->users == 0) {
        // The descriptor kept for the lock alone goes with the last user.
        if (lock->fd >= 0 && lock->fd != fd) close(lock->fd);
        *lock = g_table.locks.back();
        g_table.locks.pop_back();
    }
    return !keeps_fd;
}

bool HeldByAnotherProcess(int directory_fd, const std::string& real) {
    const int fd =
        openat(directory_fd, real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    close(fd);
    return held;
}

}  // namespace icondeck::share_locks
