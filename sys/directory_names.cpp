#include "sys/directory_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "sys/dos_names.h"

namespace icondeck::directory_names {

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Directories whose maps are kept; more are dropped, oldest first.
constexpr std::size_t kCachedDirectories = 16;

int g_inotify = -1;
bool g_inotify_failed = false;
bool g_forked = false;
bool g_atfork_installed = false;
std::vector<std::shared_ptr<Directory>> g_cache;

bool Hidden(std::string_view name) {
    return name.empty() || name.front() == '.';
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File system time stamps move in coarse steps: a change within the same
// step as the one stamped would leave them as they are. A stamp taken that
// soon after the last change is not trusted; the next use compares again.
constexpr std::int64_t kStampStepNs = 20'000'000;

std::int64_t Ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void Stamp(Directory& d, const struct stat& st, bool own_change = false) {
    d.mtime = st.st_mtim;
    d.ctime = st.st_ctim;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    d.settled = own_change || Ns(now) - std::max(Ns(st.st_mtim), Ns(st.st_ctim)) >= kStampStepNs;
}

bool Changed(const Directory& d, const struct stat& st) {
    return !d.settled || !SameTime(d.mtime, st.st_mtim) || !SameTime(d.ctime, st.st_ctim);
}

// A forked child shares the parent's inotify instance; reading it would take
// the parent's events away. The child goes over to time stamps instead and
// opens an instance of its own for directories it meets later.
void AfterFork() {
    g_forked = true;
}

void LeaveParentWatches() {
    if (!g_forked) return;
    g_forked = false;
    if (g_inotify >= 0) close(g_inotify);
    g_inotify = -1;
    g_inotify_failed = false;
    for (auto& d : g_cache) {
        d->watch = -1;
        d->stale = true;
    }
}

int Inotify() {
    if (g_inotify < 0 && !g_inotify_failed) {
        if (!g_atfork_installed) {
            pthread_atfork(nullptr, nullptr, AfterFork);
            g_atfork_installed = true;
        }
        g_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        g_inotify_failed = g_inotify < 0;
    }
    return g_inotify;
}

bool Free(const Directory& d, const std::string& name, std::size_t index) {
    const auto it = d.by_reported.find(name);
    return it == d.by_reported.end() || it->second == index;
}

void Claim(Directory& d, std::size_t index, std::string name) {
    d.by_reported[name] = index;
    d.entries[index].reported = std::move(name);
}

// Gives a present plain file its reported name: the one it had before if
// still free, else its upper-case form if that is a free valid 8.3 name, else
// (only when aliases are allowed) the first free alias. Returns whether it
// has a name now.
bool Assign(Directory& d, std::size_t index, bool allow_alias) {
    Entry& e = d.entries[index];
    if (!e.present || !e.plain) return true;
    if (!e.reported.empty()) {
        const auto it = d.by_reported.find(e.reported);
        if (it != d.by_reported.end() && it->second == index) return true;
        if (it == d.by_reported.end()) {
            d.by_reported[e.reported] = index;
            return true;
        }
    }
    std::string upper = dos_names::UpperCase(e.real);
    if (dos_names::IsValidShortName(upper) && Free(d, upper, index)) {
        Claim(d, index, std::move(upper));
        return true;
    }
    if (!allow_alias) return false;
    for (int n = 1;; ++n) {
        std::string alias = dos_names::Alias(e.real, n);
        if (Free(d, alias, index)) {
            Claim(d, index, std::move(alias));
            return true;
        }
    }
}

void Release(Directory& d, std::size_t index) {
    const Entry& e = d.entries[index];
    if (e.reported.empty()) return;
    const auto it = d.by_reported.find(e.reported);
    if (it != d.by_reported.end() && it->second == index) d.by_reported.erase(it);
}

std::size_t Append(Directory& d, std::string_view real) {
    const std::size_t index = d.entries.size();
    d.entries.push_back(Entry{std::string(real), {}, false, false});
    d.by_real.emplace(d.entries.back().real, index);
    d.by_upper_real.emplace(dos_names::UpperCase(real), index);
    return index;
}

// Sets one entry's state; returns whether it became a present plain file.
bool SetState(Directory& d, std::size_t index, bool present, bool plain) {
    Entry& e = d.entries[index];
    const bool was = e.present && e.plain;
    if (was && !(present && plain)) Release(d, index);
    e.present = present;
    e.plain = plain;
    return present && plain && !was;
}

// Compares the whole map with the directory: new names are added at the end
// in directory order, vanished ones become absent. Valid 8.3 names are
// claimed before any alias is made, so an alias never takes the name of a
// file met later in the same pass.
void Reconcile(Directory& d) {
    // A directory that cannot be read now (no descriptor to spare) stays
    // stale, so the next use reads it again.
    d.stale = true;
    const int fd = fcntl(d.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return;
    }
    d.stale = false;
    rewinddir(dir);
    std::vector<bool> seen(d.entries.size(), false);
    std::vector<std::size_t> arrived;
    while (const dirent* de = readdir(dir)) {
        const std::string_view name = de->d_name;
        if (Hidden(name)) continue;
        bool plain = de->d_type == DT_REG;
        if (de->d_type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(d.fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            plain = S_ISREG(st.st_mode);
        }
        std::size_t index;
        const auto it = d.by_real.find(std::string(name));
        if (it == d.by_real.end()) {
            index = Append(d, name);
            seen.push_back(true);
        } else {
            index = it->second;
            seen[index] = true;
        }
        if (SetState(d, index, true, plain)) arrived.push_back(index);
    }
    closedir(dir);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (!seen[i]) SetState(d, i, false, d.entries[i].plain);
    }
    std::vector<std::size_t> unnamed;
    for (std::size_t index : arrived) {
        if (!Assign(d, index, false)) unnamed.push_back(index);
    }
    for (std::size_t index : unnamed) Assign(d, index, true);
}

void RefreshName(Directory& d, const std::string& real) {
    if (Hidden(real)) return;
    struct stat st;
    const bool present = fstatat(d.fd, real.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const auto it = d.by_real.find(real);
    if (it == d.by_real.end() && !present) return;
    const std::size_t index = it == d.by_real.end() ? Append(d, real) : it->second;
    if (SetState(d, index, present, present ? S_ISREG(st.st_mode) : d.entries[index].plain)) {
        Assign(d, index, true);
    }
}

void Forget(const Directory* d) {
    g_cache.erase(
        std::remove_if(g_cache.begin(), g_cache.end(), [d](const auto& p) { return p.get() == d; }),
        g_cache.end());
}

Directory* ByWatch(int wd) {
    for (auto& d : g_cache) {
        if (d->watch == wd) return d.get();
    }
    return nullptr;
}

// Takes in every event waiting on the inotify instance.
void DrainEvents() {
    LeaveParentWatches();
    if (g_inotify < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = read(g_inotify, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                for (auto& d : g_cache) d->stale = true;
                continue;
            }
            Directory* d = ByWatch(event.wd);
            if (d == nullptr) continue;
            if (event.mask & IN_IGNORED) {
                // The directory is gone (or unmounted): its map leaves the cache.
                d->watch = -1;
                Forget(d);
            } else if (event.len > 0) {
                RefreshName(*d, std::string(name));
            }
        }
    }
}

void Watch(Directory& d) {
    const int ifd = Inotify();
    if (ifd < 0) return;
    // Through the descriptor, so the watch is on the very directory opened.
    const std::string path = "/proc/self/fd/" + std::to_string(d.fd);
    d.watch = inotify_add_watch(ifd, path.c_str(), kWatchMask);
}

void Drop(std::size_t count) {
    while (g_cache.size() > count) {
        // The oldest map nobody else holds; one in use by a search stays.
        auto it = std::find_if(g_cache.begin(), g_cache.end(),
                               [](const auto& p) { return p.use_count() == 1; });
        if (it == g_cache.end()) return;
        g_cache.erase(it);
    }
}

}  // namespace

Directory::~Directory() {
    if (watch >= 0 && g_inotify >= 0 && !g_forked) inotify_rm_watch(g_inotify, watch);
    if (fd >= 0) close(fd);
}

std::shared_ptr<Directory> OpenDirectory(std::string_view path, int& error) {
    DrainEvents();
    const std::string p = path.empty() ? std::string(".") : std::string(path);
    struct stat st;
    if (stat(p.c_str(), &st) != 0) {
        error = errno;
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        return nullptr;
    }
    for (auto& d : g_cache) {
        if (d->dev != st.st_dev || d->ino != st.st_ino) continue;
        if (d->watch < 0 && Changed(*d, st)) {
            d->stale = true;
            Stamp(*d, st);
        }
        if (d->stale) Reconcile(*d);
        return d;
    }
    auto d = std::make_shared<Directory>();
    d->fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat own;
    if (fstat(d->fd, &own) != 0) {
        error = errno;
        return nullptr;
    }
    d->dev = own.st_dev;
    d->ino = own.st_ino;
    Stamp(*d, own);
    Watch(*d);
    Reconcile(*d);
    Drop(kCachedDirectories - 1);
    g_cache.push_back(d);
    return d;
}

void Update(Directory& d) {
    DrainEvents();
    if (d.watch < 0) {
        struct stat st;
        if (fstat(d.fd, &st) == 0 && Changed(d, st)) {
            d.stale = true;
            Stamp(d, st);
        }
    }
    if (d.stale) Reconcile(d);
}

const Entry* Find(const Directory& d, std::string_view name) {
    const std::string upper = dos_names::UpperCase(name);
    if (const auto it = d.by_reported.find(upper); it != d.by_reported.end()) {
        return &d.entries[it->second];
    }
    const Entry* found = nullptr;
    std::size_t best = d.entries.size();
    const auto [first, last] = d.by_upper_real.equal_range(upper);
    for (auto it = first; it != last; ++it) {
        if (d.entries[it->second].present && it->second < best) {
            best = it->second;
            found = &d.entries[best];
        }
    }
    return found;
}

void Refresh(Directory& d, const std::string& real) {
    RefreshName(d, real);
    if (d.watch < 0) {
        // Our own change moved the time stamps; take them so it does not
        // count as someone else's.
        struct stat st;
        if (fstat(d.fd, &st) == 0) Stamp(d, st, true);
    }
}

}  // namespace icondeck::directory_names
