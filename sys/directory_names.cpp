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
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>

#include "sys/name_looks.h"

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
    std::vector<std::size_t> unlisted;
    std::vector<char> arrived_now;                             // by position: arrived in this read
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed;  // sort key, position
    std::string name;
};

// The maps kept between calls, the one inotify instance that watches their
// directories, and the room for reading one.
struct MapCache {
    int inotify = -1;
    bool inotify_failed = false;
    bool forked = false;
    bool atfork_installed = false;
    // Within a batch step, whether its one look at the events is taken.
    bool step_open = false;
    bool step_drained = false;
    std::vector<std::shared_ptr<Directory>> maps;
    ReadScratch scratch;
};
MapCache g_cache;

// How often a read asks its stop check: after every batch of records, every
// so many entries while naming them, and after every run of entries that
// is indexed or sorted.
constexpr std::size_t kNamesBetweenLooks = 256;
constexpr std::size_t kSortRun = 4096;

// The first eight bytes of a name in upper case, as one number that orders
// as they do; a shorter name is filled with zero bytes, which no name holds.
std::uint64_t NameKey(std::string_view name) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < sizeof key; ++i) {
        const char c = i < name.size() ? name[i] : '\0';
        const auto upper = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        key = (key << 8) | upper;
    }
    return key;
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

// Sorted by a key of the first eight bytes, which decides nearly every
// comparison of a large directory's names without touching the names
// themselves; only equal keys compare the whole names. Sorted in runs that
// are then merged, so that stop is asked between steps of bounded length.
void Directory::SortByName(std::vector<std::size_t>& indices, StopCheck stop) const {
    auto& keyed = g_cache.scratch.keyed;
    keyed.clear();
    for (const std::size_t index : indices) {
        keyed.emplace_back(NameKey(entries_[index].real), index);
    }
    const auto before = [this](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return dos_names::InNameOrder(entries_[a.second].real, entries_[b.second].real);
    };
    const std::size_t n = keyed.size();
    const auto at = [&keyed](std::size_t i) {
        return keyed.begin() + static_cast<std::ptrdiff_t>(i);
    };
    for (std::size_t low = 0; low < n; low += kSortRun) {
        std::sort(at(low), at(std::min(low + kSortRun, n)), before);
        if (stop != nullptr) stop();
    }
    for (std::size_t width = kSortRun; width < n; width *= 2) {
        for (std::size_t low = 0; low + width < n; low += 2 * width) {
            std::inplace_merge(at(low), at(low + width), at(std::min(low + 2 * width, n)), before);
            if (stop != nullptr) stop();
        }
    }
    for (std::size_t i = 0; i < n; ++i) indices[i] = keyed[i].second;
}

void Directory::Unlist(std::span<const std::size_t> indices) {
    for (const std::size_t index : indices) entries_[index].listed = false;
}

void Directory::CutShort(bool first_read) {
    ReadScratch& scratch = g_cache.scratch;
    stale_ = true;
    if (first_read) {
        // The map goes back to holding nothing.
        entries_.clear();
        order_.clear();
        by_real_.clear();
        by_reported_.clear();
        by_upper_real_.clear();
        return;
    }
    Abandon(scratch.arrived);
    Unlist(scratch.unlisted);
}

void Directory::IndexEntries(StopCheck stop) {
    by_real_.reserve(entries_.size());
    by_upper_real_.reserve(entries_.size());
    by_reported_.reserve(entries_.size());
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (index % kSortRun == 0 && stop != nullptr) stop();
        Entry& e = entries_[index];
        // A name that a rename during the read showed twice counts once.
        if (!by_real_.emplace(e.real, index).second) {
            e.present = false;
            continue;
        }
        by_upper_real_.emplace(dos_names::UpperCase(e.real), index);
    }
}

// Compares the whole map with the directory: new names are added to the map,
// vanished ones become absent; a relist lists everything present afresh in
// name order, otherwise new names follow at the end of the listing, in name
// order among themselves. Names are handed out in name order too, valid 8.3
// names before any alias, so an alias never takes the name of a file met
// later in the same pass, and the same directory read whole always gives
// the same aliases.
int Directory::Reconcile(bool relist, StopCheck stop) {
    // A directory that cannot be read now stays stale, so the next use reads
    // it again.
    stale_ = true;
    if (lseek(fd_, 0, SEEK_SET) != 0) return errno;
    ReadScratch& scratch = g_cache.scratch;
    scratch.seen.assign(entries_.size(), false);
    scratch.arrived.clear();
    scratch.unlisted.clear();
    std::size_t arrived_listed = 0;  // arrivals that kept an earlier place in the listing
    // A map read for the first time holds nothing to compare with: its
    // entries are only gathered while reading, and looked up by name once
    // the read is whole and their number known.
    const bool first_read = entries_.empty();
    if (relist) {
        for (const std::size_t index : order_) entries_[index].listed = false;
        order_.clear();
    }
    for (;;) {
        const ssize_t n = getdents64(fd_, scratch.records.data(), scratch.records.size());
        if (n < 0) {
            const int error = errno;
            CutShort(first_read);
            return error;
        }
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
            if (first_read) {
                const std::size_t index = entries_.size();
                entries_.push_back(Entry{std::string(name), {}, plain, true, true});
                scratch.unlisted.push_back(index);
                if (plain) scratch.arrived.push_back(index);
                continue;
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
            Entry& e = entries_[index];
            const bool listed = e.listed;
            if (SetState(index, true, plain)) {
                scratch.arrived.push_back(index);
                arrived_listed += listed ? 1 : 0;
            }
            // Marked now, while the entry is at hand; put in its place in
            // the listing order once the read is whole.
            if (!listed) {
                e.listed = true;
                scratch.unlisted.push_back(index);
            }
        }
        if (stop != nullptr) {
            try {
                stop();
            } catch (...) {
                CutShort(first_read);
                throw;
            }
        }
    }
    for (std::size_t i = 0; i < scratch.seen.size(); ++i) {
        if (!scratch.seen[i]) SetState(i, false, entries_[i].plain);
    }
    try {
        if (first_read) IndexEntries(stop);
        SortByName(scratch.unlisted, stop);
        if (arrived_listed == 0) {
            // Every arrival is among the entries just listed (always so for
            // a first read, or a relist): their name order is at hand.
            scratch.arrived_now.assign(entries_.size(), 0);
            for (const std::size_t index : scratch.arrived) scratch.arrived_now[index] = 1;
            scratch.arrived.clear();
            for (const std::size_t index : scratch.unlisted) {
                if (scratch.arrived_now[index]) scratch.arrived.push_back(index);
            }
        } else {
            SortByName(scratch.arrived, stop);
        }
    } catch (...) {
        CutShort(first_read);
        throw;
    }
    order_.insert(order_.end(), scratch.unlisted.begin(), scratch.unlisted.end());
    scratch.unnamed.clear();
    const std::span<const std::size_t> arrived = scratch.arrived;
    for (std::size_t i = 0; i < arrived.size(); ++i) {
        if (i % kNamesBetweenLooks == 0) AskToGoOn(stop, scratch.unnamed, arrived.subspan(i));
        if (!Assign(arrived[i], false)) scratch.unnamed.push_back(arrived[i]);
    }
    const std::span<const std::size_t> unnamed = scratch.unnamed;
    for (std::size_t i = 0; i < unnamed.size(); ++i) {
        if (i % kNamesBetweenLooks == 0) AskToGoOn(stop, unnamed.subspan(i));
        Assign(unnamed[i], true);
    }
    stale_ = false;
    return 0;
}

void Directory::Abandon(std::span<const std::size_t> unnamed) {
    // Found but not named yet: they are not in the map until a whole read
    // names them, as any entry that arrives is.
    for (const std::size_t index : unnamed) SetState(index, false, entries_[index].plain);
    stale_ = true;
}

void Directory::AskToGoOn(StopCheck stop, std::span<const std::size_t> unnamed,
                          std::span<const std::size_t> unnamed_too) {
    if (stop == nullptr) return;
    try {
        stop();
    } catch (...) {
        Abandon(unnamed);
        Abandon(unnamed_too);
        throw;
    }
}

void Directory::RefreshName(const std::string& real) {
    if (Hidden(real)) return;
    struct stat st;
    const bool present = fstatat(fd_, real.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    TakeInName(real, present, present && S_ISREG(st.st_mode));
}

void Directory::TakeInName(const std::string& real, bool present, bool plain) {
    const auto it = by_real_.find(real);
    if (it == by_real_.end() && !present) return;
    const std::size_t index = it == by_real_.end() ? Append(real) : it->second;
    if (SetState(index, present, present ? plain : entries_[index].plain)) Assign(index, true);
    if (present) List(index);
}

bool Directory::OwnArrival(std::string_view real) {
    if (own_arrivals_.empty() || own_arrivals_.front() != real) return false;
    own_arrivals_.pop_front();
    return true;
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
    if (g_cache.step_open) {
        if (g_cache.step_drained) return;
        g_cache.step_drained = true;
    }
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
                for (auto& d : g_cache.maps) {
                    d->stale_ = true;
                    d->own_arrivals_.clear();
                }
                continue;
            }
            // The watch by value: clang refuses to capture a struct that ends
            // in a flexible array member, as inotify_event does.
            const int watch = event.wd;
            const auto it = std::find_if(g_cache.maps.begin(), g_cache.maps.end(),
                                         [watch](const auto& d) { return d->watch_ == watch; });
            if (it == g_cache.maps.end()) continue;
            Directory& d = **it;
            if (event.mask & IN_MOVE_SELF) {
                // Its path may lead elsewhere now; the map itself stays right.
                d.moved_ = true;
            } else if (event.mask & IN_IGNORED) {
                // The directory is gone (or unmounted): its map leaves the cache.
                d.watch_ = -1;
                Forget(&d);
            } else if (event.len > 0) {
                // The program's own new file is in the map already, as what it
                // made; any later change of the name brings an event of its own.
                if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && d.OwnArrival(name)) continue;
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
        if (relist || d->stale_) error = d->Reconcile(relist, stop);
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
    d->Watch();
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

std::optional<Found> Directory::Find(std::string_view name) const {
    const std::string upper = dos_names::UpperCase(name);
    if (const auto it = by_reported_.find(upper); it != by_reported_.end()) {
        const Entry& e = entries_[it->second];
        return Found{e.real, e.reported, e.plain};
    }
    // Of several stored names that are one in upper case, the first in name
    // order.
    std::size_t best = entries_.size();
    const auto [first, last] = by_upper_real_.equal_range(upper);
    for (auto it = first; it != last; ++it) {
        if (!entries_[it->second].present) continue;
        if (best == entries_.size() ||
            dos_names::InNameOrder(entries_[it->second].real, entries_[best].real)) {
            best = it->second;
        }
    }
    if (best == entries_.size()) return std::nullopt;
    return Found{entries_[best].real, entries_[best].reported, entries_[best].plain};
}

std::optional<Found> Directory::FindStored(std::string_view real) const {
    const auto it = by_real_.find(std::string(real));
    if (it == by_real_.end() || !entries_[it->second].present) return std::nullopt;
    const Entry& e = entries_[it->second];
    return Found{e.real, e.reported, e.plain};
}

std::string Directory::NextPlainFile(std::size_t& position, const dos_names::Pattern& pattern,
                                     std::int64_t* length) {
    while (position < order_.size()) {
        const std::size_t index = order_[position++];
        const Entry& e = entries_[index];
        if (!e.present || !e.plain || !dos_names::Matches(pattern, e.reported)) continue;
        // The map can lag behind the directory (another process's change
        // within one step of the time stamps): a name that is gone, or is no
        // plain file now, is not answered.
        struct stat st;
        std::int64_t found_length = -1;
        if (fstatat(fd_, e.real.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                SetState(index, false, true);
                continue;
            }
        } else if (!S_ISREG(st.st_mode)) {
            SetState(index, true, false);
            continue;
        } else {
            found_length = st.st_size;
        }
        if (length != nullptr) *length = found_length;
        return e.reported;
    }
    return "";
}

void Directory::NextPlainFiles(std::size_t& position, const dos_names::Pattern& pattern,
                               std::size_t most, std::vector<ListedFile>& files) {
    files.clear();
    std::vector<std::size_t> candidates;
    std::vector<const std::string*> names;
    std::vector<name_looks::Look> looks;
    while (files.size() < most && position < order_.size()) {
        candidates.clear();
        names.clear();
        while (candidates.size() < most - files.size() && position < order_.size()) {
            const std::size_t index = order_[position++];
            const Entry& e = entries_[index];
            if (!e.present || !e.plain || !dos_names::Matches(pattern, e.reported)) continue;
            candidates.push_back(index);
            names.push_back(&e.real);
        }
        looks.resize(candidates.size());
        name_looks::LookAt(fd_, names, looks);
        // As NextPlainFile: a name gone, or no plain file now, is not answered.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const name_looks::Look& look = looks[i];
            if (!look.present) {
                SetState(candidates[i], false, true);
            } else if (look.known && !look.plain) {
                SetState(candidates[i], true, false);
            } else {
                files.push_back(ListedFile{entries_[candidates[i]].reported, look.length});
            }
        }
    }
}

void Directory::Made(const std::string& real) {
    if (Hidden(real)) return;
    TakeInName(real, true, true);
    if (watch_ >= 0 && !g_cache.forked) {
        own_arrivals_.push_back(real);
    } else {
        StampOwnChange();
    }
}

BatchStep::BatchStep() {
    g_cache.step_open = true;
    g_cache.step_drained = false;
}

BatchStep::~BatchStep() {
    g_cache.step_open = false;
}

void Directory::Refresh(const std::string& real) {
    // A watched directory hears of the change from its own event, which
    // every use of the map takes in first.
    if (watch_ >= 0 && !g_cache.forked) return;
    RefreshName(real);
    if (watch_ < 0) StampOwnChange();
}

void Directory::StampOwnChange() {
    // Our own change moved the time stamps; take them so it does not count
    // as someone else's.
    struct stat st;
    if (fstat(fd_, &st) == 0) Stamp(st, true);
}

}  // namespace icondeck::directory_names
