#include "sys/directory_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/platform.h"
#include "sys/keyboard.h"

namespace icondeck::directory_names {

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Directories whose maps are kept; more are dropped, oldest first.
constexpr std::size_t kCachedDirectories = 16;

// File system time stamps move in coarse steps: a change within the same
// step as the one stamped would leave them as they are. A stamp taken that
// soon after the last change is not trusted; the next use compares again.
constexpr std::int64_t kStampStepNs = 20'000'000;

// Reading a directory whole needs room for the records and for what is
// found; kept from one read to the next, so a listing allocates nothing
// once the map has its entries.
constexpr std::size_t kRecordBytes = 32 * 1024;
struct ReadScratch {
    std::vector<char> records = std::vector<char>(kRecordBytes);
    std::vector<bool> seen;
    std::vector<std::size_t> arrived;
    std::vector<std::size_t> unnamed;
    std::string name;
};

// The maps kept between calls, the one inotify instance that watches their
// directories, and the room for reading one.
struct MapCache {
    int inotify = -1;
    bool inotify_failed = false;
    bool forked = false;
    bool atfork_installed = false;
    std::vector<std::shared_ptr<Directory>> maps;
    ReadScratch scratch;
    bool interruptible = false;  // reads give way to a request to end
};
MapCache g_cache;

// How often a read that may give way looks for a request to end: after every
// batch of records, and every so many entries while naming them.
constexpr std::size_t kNamesBetweenLooks = 256;

// True when the read may give way and the program is asked to end. The
// window's events are taken in on the way, so its close button is seen.
bool EndRequested() {
    if (!g_cache.interruptible) return false;
    platform::RefreshDuringWork();
    return platform::QuitRequest() >= 0;
}

bool Hidden(std::string_view name) {
    return name.empty() || name.front() == '.';
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::int64_t Ns(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A forked child shares the parent's inotify instance; reading it would take
// the parent's events away. The child goes over to time stamps instead and
// opens an instance of its own for directories it meets later.
void AfterFork() {
    g_cache.forked = true;
}

int Inotify() {
    if (g_cache.inotify < 0 && !g_cache.inotify_failed) {
        if (!g_cache.atfork_installed) {
            pthread_atfork(nullptr, nullptr, AfterFork);
            g_cache.atfork_installed = true;
        }
        g_cache.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        g_cache.inotify_failed = g_cache.inotify < 0;
    }
    return g_cache.inotify;
}

void Forget(const Directory* d) {
    auto& maps = g_cache.maps;
    maps.erase(
        std::remove_if(maps.begin(), maps.end(), [d](const auto& p) { return p.get() == d; }),
        maps.end());
}

void Drop(std::size_t count) {
    auto& maps = g_cache.maps;
    while (maps.size() > count) {
        // The oldest map nobody else holds; one in use by a search stays.
        auto it = std::find_if(maps.begin(), maps.end(),
                               [](const auto& p) { return p.use_count() == 1; });
        if (it == maps.end()) return;
        maps.erase(it);
    }
}

}  // namespace

Directory::~Directory() {
    if (watch_ >= 0 && g_cache.inotify >= 0 && !g_cache.forked) {
        inotify_rm_watch(g_cache.inotify, watch_);
    }
    if (fd_ >= 0) close(fd_);
}

void Directory::Stamp(const struct stat& st, bool own_change) {
    mtime_ = st.st_mtim;
    ctime_ = st.st_ctim;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    settled_ = own_change || Ns(now) - std::max(Ns(st.st_mtim), Ns(st.st_ctim)) >= kStampStepNs;
}

bool Directory::Changed(const struct stat& st) const {
    return !settled_ || !SameTime(mtime_, st.st_mtim) || !SameTime(ctime_, st.st_ctim);
}

bool Directory::Free(const std::string& name, std::size_t index) const {
    const auto it = by_reported_.find(name);
    return it == by_reported_.end() || it->second == index;
}

void Directory::Claim(std::size_t index, std::string name) {
    by_reported_[name] = index;
    entries_[index].reported = std::move(name);
}

// Gives a present plain file its reported name: the one it had before if
// still free, else its upper-case form if that is a free valid 8.3 name, else
// (only when aliases are allowed) the first free alias. Returns whether it
// has a name now.
bool Directory::Assign(std::size_t index, bool allow_alias) {
    Entry& e = entries_[index];
    if (!e.present || !e.plain) return true;
    if (!e.reported.empty()) {
        const auto it = by_reported_.find(e.reported);
        if (it != by_reported_.end() && it->second == index) return true;
        if (it == by_reported_.end()) {
            by_reported_[e.reported] = index;
            return true;
        }
    }
    std::string upper = dos_names::UpperCase(e.real);
    if (dos_names::IsValidShortName(upper) && Free(upper, index)) {
        Claim(index, std::move(upper));
        return true;
    }
    if (!allow_alias) return false;
    for (int n = 1;; ++n) {
        std::string alias = dos_names::Alias(e.real, n);
        if (Free(alias, index)) {
            Claim(index, std::move(alias));
            return true;
        }
    }
}

void Directory::Release(std::size_t index) {
    const Entry& e = entries_[index];
    if (e.reported.empty()) return;
    const auto it = by_reported_.find(e.reported);
    if (it != by_reported_.end() && it->second == index) by_reported_.erase(it);
}

std::size_t Directory::Append(std::string_view real) {
    const std::size_t index = entries_.size();
    entries_.push_back(Entry{std::string(real), {}, false, false});
    by_real_.emplace(entries_.back().real, index);
    by_upper_real_.emplace(dos_names::UpperCase(real), index);
    return index;
}

// Sets one entry's state; returns whether it became a present plain file.
bool Directory::SetState(std::size_t index, bool present, bool plain) {
    Entry& e = entries_[index];
    const bool was = e.present && e.plain;
    if (was && !(present && plain)) Release(index);
    e.present = present;
    e.plain = plain;
    return present && plain && !was;
}

void Directory::List(std::size_t index) {
    if (entries_[index].listed) return;
    entries_[index].listed = true;
    order_.push_back(index);
}

// Compares the whole map with the directory: new names are added to the map,
// vanished ones become absent; a relist takes the order of this read for the
// listing, otherwise new names follow at its end. Valid 8.3 names are
// claimed before any alias is made, so an alias never takes the name of a
// file met later in the same pass.
void Directory::Reconcile(bool relist) {
    // A directory that cannot be read now stays stale, so the next use reads
    // it again.
    stale_ = true;
    if (lseek(fd_, 0, SEEK_SET) != 0) return;
    ReadScratch& scratch = g_cache.scratch;
    scratch.seen.assign(entries_.size(), false);
    scratch.arrived.clear();
    if (relist) {
        for (const std::size_t index : order_) entries_[index].listed = false;
        order_.clear();
    }
    for (;;) {
        const ssize_t n = getdents64(fd_, scratch.records.data(), scratch.records.size());
        if (n < 0) return;
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            const char* record = scratch.records.data() + at;
            unsigned short length;
            unsigned char type;
            std::memcpy(&length, record + offsetof(dirent64, d_reclen), sizeof length);
            std::memcpy(&type, record + offsetof(dirent64, d_type), sizeof type);
            at += length;
            const char* raw_name = record + offsetof(dirent64, d_name);
            const std::string_view name = raw_name;
            if (Hidden(name)) continue;
            bool plain = type == DT_REG;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fd_, raw_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                plain = S_ISREG(st.st_mode);
            }
            std::size_t index;
            scratch.name.assign(name);
            const auto it = by_real_.find(scratch.name);
            if (it == by_real_.end()) {
                index = Append(name);
                scratch.seen.push_back(true);
            } else {
                index = it->second;
                scratch.seen[index] = true;
            }
            if (SetState(index, true, plain)) scratch.arrived.push_back(index);
            List(index);
        }
        if (EndRequested()) GiveWay(scratch.arrived);
    }
    for (std::size_t i = 0; i < scratch.seen.size(); ++i) {
        if (!scratch.seen[i]) SetState(i, false, entries_[i].plain);
    }
    scratch.unnamed.clear();
    for (std::size_t i = 0; i < scratch.arrived.size(); ++i) {
        if (i % kNamesBetweenLooks == 0 && EndRequested()) {
            std::vector<std::size_t> unnamed = scratch.unnamed;
            unnamed.insert(unnamed.end(), scratch.arrived.begin() + static_cast<std::ptrdiff_t>(i),
                           scratch.arrived.end());
            GiveWay(unnamed);
        }
        if (!Assign(scratch.arrived[i], false)) scratch.unnamed.push_back(scratch.arrived[i]);
    }
    for (std::size_t i = 0; i < scratch.unnamed.size(); ++i) {
        if (i % kNamesBetweenLooks == 0 && EndRequested()) {
            GiveWay(std::vector<std::size_t>(
                scratch.unnamed.begin() + static_cast<std::ptrdiff_t>(i), scratch.unnamed.end()));
        }
        Assign(scratch.unnamed[i], true);
    }
    stale_ = false;
}

void Directory::GiveWay(const std::vector<std::size_t>& unnamed) {
    // Found but not named yet: they are not in the map until a whole read
    // names them, as any entry that arrives is.
    for (const std::size_t index : unnamed) SetState(index, false, entries_[index].plain);
    stale_ = true;
    throw QuitRequest{platform::QuitRequest()};
}

InterruptibleReads::InterruptibleReads() : previous_(g_cache.interruptible) {
    g_cache.interruptible = true;
}

InterruptibleReads::~InterruptibleReads() {
    g_cache.interruptible = previous_;
}

void Directory::RefreshName(const std::string& real) {
    if (Hidden(real)) return;
    struct stat st;
    const bool present = fstatat(fd_, real.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const auto it = by_real_.find(real);
    if (it == by_real_.end() && !present) return;
    const std::size_t index = it == by_real_.end() ? Append(real) : it->second;
    if (SetState(index, present, present ? S_ISREG(st.st_mode) : entries_[index].plain)) {
        Assign(index, true);
    }
    if (present) List(index);
}

void Directory::LeaveParentWatches() {
    if (!g_cache.forked) return;
    g_cache.forked = false;
    if (g_cache.inotify >= 0) close(g_cache.inotify);
    g_cache.inotify = -1;
    g_cache.inotify_failed = false;
    for (auto& d : g_cache.maps) {
        d->watch_ = -1;
        d->stale_ = true;
    }
}

void Directory::DrainEvents() {
    LeaveParentWatches();
    if (g_cache.inotify < 0) return;
    alignas(inotify_event) char buffer[16384];
    // A read returns every event that fits: one that leaves room for the
    // largest event has emptied the queue, and no second read is needed.
    constexpr ssize_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;
    for (bool drained = false; !drained;) {
        const ssize_t n = read(g_cache.inotify, buffer, sizeof buffer);
        if (n <= 0) return;
        drained = n <= static_cast<ssize_t>(sizeof buffer) - kLargestEvent;
        for (ssize_t at = 0; at < n;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + sizeof(inotify_event);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                for (auto& d : g_cache.maps) d->stale_ = true;
                continue;
            }
            // The watch by value: clang refuses to capture a struct that ends
            // in a flexible array member, as inotify_event does.
            const int watch = event.wd;
            const auto it = std::find_if(g_cache.maps.begin(), g_cache.maps.end(),
                                         [watch](const auto& d) { return d->watch_ == watch; });
            if (it == g_cache.maps.end()) continue;
            Directory& d = **it;
            if (event.mask & IN_IGNORED) {
                // The directory is gone (or unmounted): its map leaves the cache.
                d.watch_ = -1;
                Forget(&d);
            } else if (event.len > 0) {
                d.RefreshName(std::string(name));
            }
        }
    }
}

void Directory::Watch() {
    const int ifd = Inotify();
    if (ifd < 0) return;
    // Through the descriptor, so the watch is on the very directory opened.
    const std::string path = "/proc/self/fd/" + std::to_string(fd_);
    watch_ = inotify_add_watch(ifd, path.c_str(), kWatchMask);
}

std::shared_ptr<Directory> Directory::Open(std::string_view path, int& error) {
    return OpenMap(path, error, false);
}

std::shared_ptr<Directory> Directory::OpenForListing(std::string_view path, int& error) {
    return OpenMap(path, error, true);
}

// A map kept from earlier is brought up to date, or for a listing read
// afresh in the order of the moment; a new map is read whole by its opening
// and is in that order already.
std::shared_ptr<Directory> Directory::OpenMap(std::string_view path, int& error, bool relist) {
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
    for (auto& d : g_cache.maps) {
        if (d->dev_ != st.st_dev || d->ino_ != st.st_ino) continue;
        if (d->watch_ < 0 && (relist || d->Changed(st))) {
            d->stale_ = true;
            d->Stamp(st);
        }
        if (relist) {
            d->Reconcile(true);
        } else if (d->stale_) {
            d->Reconcile();
        }
        return d;
    }
    std::shared_ptr<Directory> d(new Directory());
    d->fd_ = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d->fd_ < 0) {
        error = errno;
        return nullptr;
    }
    struct stat own;
    if (fstat(d->fd_, &own) != 0) {
        error = errno;
        return nullptr;
    }
    d->dev_ = own.st_dev;
    d->ino_ = own.st_ino;
    d->Stamp(own);
    d->Watch();
    d->Reconcile();
    Drop(kCachedDirectories - 1);
    g_cache.maps.push_back(d);
    return d;
}

void Directory::Update() {
    DrainEvents();
    if (watch_ < 0) {
        struct stat st;
        if (fstat(fd_, &st) == 0 && Changed(st)) {
            stale_ = true;
            Stamp(st);
        }
    }
    if (stale_) Reconcile();
}

std::optional<Found> Directory::Find(std::string_view name) const {
    const std::string upper = dos_names::UpperCase(name);
    if (const auto it = by_reported_.find(upper); it != by_reported_.end()) {
        const Entry& e = entries_[it->second];
        return Found{e.real, e.reported, e.plain};
    }
    std::size_t best = entries_.size();
    const auto [first, last] = by_upper_real_.equal_range(upper);
    for (auto it = first; it != last; ++it) {
        if (entries_[it->second].present && it->second < best) best = it->second;
    }
    if (best == entries_.size()) return std::nullopt;
    return Found{entries_[best].real, entries_[best].reported, entries_[best].plain};
}

std::string Directory::NextPlainFile(std::size_t& position, const dos_names::Pattern& pattern) {
    while (position < order_.size()) {
        const std::size_t index = order_[position++];
        const Entry& e = entries_[index];
        if (!e.present || !e.plain || !dos_names::Matches(pattern, e.reported)) continue;
        // The map can lag behind the directory (another process's change
        // within one step of the time stamps): a name that is gone, or is no
        // plain file now, is not answered.
        struct stat st;
        if (fstatat(fd_, e.real.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                SetState(index, false, true);
                continue;
            }
        } else if (!S_ISREG(st.st_mode)) {
            SetState(index, true, false);
            continue;
        }
        return e.reported;
    }
    return "";
}

void Directory::Refresh(const std::string& real) {
    // A watched directory hears of the change from its own event, which
    // every use of the map takes in first.
    if (watch_ >= 0 && !g_cache.forked) return;
    RefreshName(real);
    if (watch_ < 0) {
        // Our own change moved the time stamps; take them so it does not
        // count as someone else's.
        struct stat st;
        if (fstat(fd_, &st) == 0) Stamp(st, true);
    }
}

}  // namespace icondeck::directory_names
