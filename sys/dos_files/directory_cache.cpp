// The name maps kept between calls, at most kCachedDirectories of them, and
// how they are brought up to date: the watcher's events for a watched
// directory, its time stamps for one without a watch, and within a batch
// step one look at the events for the whole step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "sys/dos_files/directory_names.h"
#include "sys/dos_files/private/directory_watcher.h"

namespace icondeck::directory_names {

namespace {

// Directories whose maps are kept; more are dropped, oldest first.
constexpr std::size_t kCachedDirectories = 16;

struct MapCache {
    // Whether a new map watches its directory.
    bool watch = true;
    // Within a batch step, whether its one look at the events is taken.
    bool step_open = false;
    bool step_drained = false;
    std::vector<std::shared_ptr<Directory>> maps;
    std::vector<directory_watcher::Event> events;
};
MapCache g_cache;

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

void Directory::LeaveParentWatches() {
    if (!directory_watcher::LeaveParentWatches()) return;
    for (auto& d : g_cache.maps) {
        d->watch_ = -1;
        d->stale_ = true;
    }
}

void Directory::TakeInEvent(const directory_watcher::Event& event) {
    if (event.mask & IN_MOVE_SELF) {
        // Its path may lead elsewhere now; the map itself stays right.
        moved_ = true;
    } else if (event.mask & IN_IGNORED) {
        // The directory is gone (or unmounted): its map leaves the cache.
        watch_ = -1;
        Forget(this);
    } else if (!event.name.empty()) {
        // The program's own new file is in the map already, as what it
        // made; any later change of the name brings an event of its own.
        if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && OwnArrival(event.name)) return;
        RefreshName(event.name);
    }
}

void Directory::DrainEvents() {
    LeaveParentWatches();
    if (!directory_watcher::Open()) return;
    if (g_cache.step_open) {
        if (g_cache.step_drained) return;
        g_cache.step_drained = true;
    }
    auto& events = g_cache.events;
    for (bool drained = false; !drained;) {
        if (!directory_watcher::Read(events, drained)) return;
        for (const directory_watcher::Event& event : events) {
            if (event.mask & IN_Q_OVERFLOW) {
                for (auto& d : g_cache.maps) {
                    d->stale_ = true;
                    d->own_arrivals_.clear();
                }
                continue;
            }
            const int watch = event.watch;
            const auto it = std::find_if(g_cache.maps.begin(), g_cache.maps.end(),
                                         [watch](const auto& d) { return d->watch_ == watch; });
            // Held while it takes the event in: a gone directory's map
            // leaves the cache.
            if (it != g_cache.maps.end()) std::shared_ptr<Directory>(*it)->TakeInEvent(event);
        }
    }
}

std::shared_ptr<Directory> Directory::Open(std::string_view path, int& error) {
    return OpenMap(path, error, false, nullptr);
}

std::shared_ptr<Directory> Directory::OpenForListing(std::string_view path, int& error,
                                                     StopCheck stop) {
    return OpenMap(path, error, true, stop);
}

// A map kept from earlier is brought up to date, or for a listing read
// afresh in the order of the moment; a new map is read whole by its opening
// and is in that order already.
std::shared_ptr<Directory> Directory::OpenMap(std::string_view path, int& error, bool relist,
                                              StopCheck stop) {
    error = 0;
    DrainEvents();
    const std::string p = path.empty() ? std::string(".") : std::string(path);
    struct stat st;
    // A directory that is not there, also where a file stands in its place,
    // is ENOENT; ENOTDIR is left to a read that finds no directory behind
    // its descriptor.
    if (stat(p.c_str(), &st) != 0) {
        error = errno == ENOTDIR ? ENOENT : errno;
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = ENOENT;
        return nullptr;
    }
    for (auto& d : g_cache.maps) {
        if (d->dev_ != st.st_dev || d->ino_ != st.st_ino) continue;
        if (d->watch_ < 0 && (relist || d->Changed(st))) {
            d->stale_ = true;
            d->Stamp(st);
        }
        // A watched map that every change has reached since a whole read,
        // with nothing listed after that read, is what a new read would
        // give: the listing takes it as it stands.
        const bool listed_as_read = d->watch_ >= 0 && !d->stale_ && d->in_name_order_;
        if ((relist && !listed_as_read) || d->stale_) error = d->Reconcile(relist, stop);
        if (error != 0) return nullptr;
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
    d->watch_ = g_cache.watch ? directory_watcher::Add(d->fd_) : -1;
    error = d->Reconcile(false, stop);
    if (error != 0) return nullptr;
    Drop(kCachedDirectories - 1);
    g_cache.maps.push_back(d);
    return d;
}

int Directory::Update(StopCheck stop) {
    DrainEvents();
    if (watch_ < 0) {
        struct stat st;
        if (fstat(fd_, &st) != 0) return errno;
        if (Changed(st)) {
            stale_ = true;
            Stamp(st);
        }
    }
    return stale_ ? Reconcile(false, stop) : 0;
}

void WatchDirectories(bool watch) {
    g_cache.watch = watch;
}

BatchStep::BatchStep() {
    g_cache.step_open = true;
    g_cache.step_drained = false;
}

BatchStep::~BatchStep() {
    g_cache.step_open = false;
}

}  // namespace icondeck::directory_names
