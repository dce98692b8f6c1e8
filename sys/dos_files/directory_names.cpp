#include "sys/dos_files/directory_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "sys/dos_files/private/directory_watcher.h"
#include "sys/dos_files/private/name_looks.h"

namespace icondeck::directory_names {

namespace {

// File system time stamps move in coarse steps: a change within the same
// step as the one stamped would leave them as they are. A stamp taken that
// soon after the last change is not trusted; the next use compares again.
constexpr std::int64_t kStampStepNs = 20'000'000;

// Reading a directory whole needs room for the records and for what is
// found; kept from one read of a small directory to the next, so such a
// listing allocates nothing once the map has its entries. The records' room
// is made at the first read and left as it comes, for the kernel to fill: a
// process that lists no directory makes none, and one that does touches only
// the pages its records take.
constexpr std::size_t kRecordBytes = 32 * 1024;
struct ReadScratch {
    std::unique_ptr<char[]> records;
    std::vector<bool> seen;
    std::vector<std::size_t> arrived;
    std::vector<std::size_t> unnamed;
    std::vector<std::size_t> unlisted;
    std::vector<char> arrived_now;                             // by position: arrived in this read
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed;  // sort key, position
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed_too;  // the same, a pass's output
    // The first read's valid 8.3 names are given already: only aliases are left.
    bool named_first = false;
};

ReadScratch g_scratch;

char* RecordRoom(ReadScratch& scratch) {
    if (!scratch.records) scratch.records = std::make_unique_for_overwrite<char[]>(kRecordBytes);
    return scratch.records.get();
}

// A read of a large directory leaves the scratch as large; it is given back
// rather than held for the rest of a batch that reads no large one again.
constexpr std::size_t kScratchKept = 4096;

void LeaveScratchSmall() {
    if (g_scratch.keyed.capacity() > kScratchKept || g_scratch.seen.capacity() > kScratchKept) {
        g_scratch = ReadScratch{};
    }
}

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

std::size_t HashOf(std::string_view name) {
    return std::hash<std::string_view>{}(name);
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The hash of a name in upper case, without making the upper-case copy.
std::size_t UpperHashOf(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(Upper(c))) * 0x100000001b3ULL;
    }
    // The low bits pick the slot: mix the high ones into them.
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

bool SameInUpperCase(std::string_view name, std::string_view upper) {
    if (name.size() != upper.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (Upper(name[i]) != upper[i]) return false;
    }
    return true;
}

// The position tables: open addressing, probed slot by slot from the one
// the hash picks, at most half full so that a probe stays short.
constexpr std::size_t kFewestSlots = 16;

std::size_t Mask(const std::vector<std::uint32_t>& slots) {
    return slots.size() - 1;
}

// Puts a position into the first empty slot from its hash's.
void Place(std::vector<std::uint32_t>& slots, std::uint32_t position, std::size_t hash,
           std::uint32_t empty) {
    std::size_t slot = hash & Mask(slots);
    while (slots[slot] != empty) slot = (slot + 1) & Mask(slots);
    slots[slot] = position;
}

// Makes room for at least entries positions; hash_of gives the hash of the
// name a position is found under.
template <class HashOfPosition>
void Reserve(std::vector<std::uint32_t>& slots, std::size_t entries, std::uint32_t empty,
             HashOfPosition hash_of) {
    std::size_t size = std::max(slots.size(), kFewestSlots);
    while (size < 2 * entries) size *= 2;
    if (size == slots.size()) return;
    std::vector<std::uint32_t> old(size, empty);
    old.swap(slots);
    for (const std::uint32_t position : old) {
        if (position != empty) Place(slots, position, hash_of(position), empty);
    }
}

// Empties one slot, moving up the positions after it that would otherwise
// no longer be reached from their hash's slot.
template <class HashOfPosition>
void EmptySlot(std::vector<std::uint32_t>& slots, std::size_t slot, std::uint32_t empty,
               HashOfPosition hash_of) {
    const std::size_t mask = Mask(slots);
    for (std::size_t next = (slot + 1) & mask; slots[next] != empty; next = (next + 1) & mask) {
        const std::size_t home = hash_of(slots[next]) & mask;
        if (((next - home) & mask) >= ((next - slot) & mask)) {
            slots[slot] = slots[next];
            slot = next;
        }
    }
    slots[slot] = empty;
}

}  // namespace

std::string Directory::Reported(std::size_t index) const {
    const Entry& e = entries_[index];
    if (!e.named) return {};
    return e.alias == 0 ? dos_names::UpperCase(Real(index))
                        : dos_names::Alias(Real(index), static_cast<int>(e.alias));
}

// A pattern ignores case, so a file reported under its stored name in
// upper case is matched by the stored name without making the upper case.
bool Directory::ReportedMatches(std::size_t index, const dos_names::Pattern& pattern) const {
    const Entry& e = entries_[index];
    return dos_names::Matches(pattern, e.named && e.alias == 0 ? Real(index) : Reported(index));
}

bool Directory::ReportedIs(std::size_t index, std::string_view name) const {
    const Entry& e = entries_[index];
    if (!e.named) return name.empty();
    return e.alias == 0 ? SameInUpperCase(Real(index), name)
                        : dos_names::Alias(Real(index), static_cast<int>(e.alias)) == name;
}

Found Directory::FoundAt(std::size_t index) const {
    return Found{std::string(Real(index)), std::string(Reported(index)), entries_[index].plain};
}

std::size_t Directory::AddEntry(std::string_view real, bool plain, bool present, bool listed) {
    const std::size_t index = entries_.size();
    Entry e;
    // Every name a directory holds fits the byte of its length.
    static_assert(NAME_MAX <= UCHAR_MAX);
    if (real.size() > NAME_MAX) throw std::length_error("a file name longer than NAME_MAX");
    const char length = static_cast<char>(static_cast<unsigned char>(real.size()));
    e.real_at = names_.Append({&length, 1}, real);
    e.plain = plain;
    e.present = present;
    e.listed = listed;
    entries_.push_back(e);
    return index;
}

std::size_t Directory::IndexOfReal(std::string_view real) const {
    const std::vector<std::uint32_t>& slots = by_stored_.slots;
    if (slots.empty()) return kNoEntry;
    for (std::size_t slot = UpperHashOf(real) & Mask(slots); slots[slot] != kNoEntry;
         slot = (slot + 1) & Mask(slots)) {
        if (Real(slots[slot]) == real) return slots[slot];
    }
    return kNoEntry;
}

// An entry holding its stored name in upper case is found through the
// stored names' table, whose hash is that of the name in upper case; one
// holding an alias through the aliases' own table.
std::size_t Directory::HolderOf(std::string_view name) const {
    const std::vector<std::uint32_t>& stored = by_stored_.slots;
    if (!stored.empty()) {
        for (std::size_t slot = UpperHashOf(name) & Mask(stored); stored[slot] != kNoEntry;
             slot = (slot + 1) & Mask(stored)) {
            const std::size_t index = stored[slot];
            const Entry& e = entries_[index];
            if (e.holds && e.alias == 0 && SameInUpperCase(Real(index), name)) return index;
        }
    }
    const std::vector<std::uint32_t>& aliases = by_alias_.slots;
    if (!aliases.empty()) {
        for (std::size_t slot = HashOf(name) & Mask(aliases); aliases[slot] != kNoEntry;
             slot = (slot + 1) & Mask(aliases)) {
            if (ReportedIs(aliases[slot], name)) return aliases[slot];
        }
    }
    return kNoEntry;
}

// Enters the entry under its reported name, which holder (kNoEntry for
// none) holds now; it passes to this one.
void Directory::Hold(std::size_t index, std::size_t holder) {
    if (holder == index) return;
    if (holder != kNoEntry) Unhold(holder);
    Entry& e = entries_[index];
    if (e.alias != 0) {
        Reserve(by_alias_.slots, by_alias_.count + 1, kNoEntry,
                [this](std::uint32_t at) { return HashOf(Reported(at)); });
        Place(by_alias_.slots, static_cast<std::uint32_t>(index), HashOf(Reported(index)),
              kNoEntry);
        ++by_alias_.count;
    }
    e.holds = true;
    ++held_;
}

void Directory::Unhold(std::size_t index) {
    Entry& e = entries_[index];
    if (!e.holds) return;
    if (e.alias != 0) {
        std::vector<std::uint32_t>& slots = by_alias_.slots;
        std::size_t slot = HashOf(Reported(index)) & Mask(slots);
        while (slots[slot] != index) slot = (slot + 1) & Mask(slots);
        EmptySlot(slots, slot, kNoEntry, [this](std::uint32_t at) { return HashOf(Reported(at)); });
        --by_alias_.count;
    }
    e.holds = false;
    --held_;
}

void Directory::IndexStoredName(std::size_t index) {
    Reserve(by_stored_.slots, by_stored_.count + 1, kNoEntry,
            [this](std::uint32_t at) { return UpperHashOf(Real(at)); });
    Place(by_stored_.slots, static_cast<std::uint32_t>(index), UpperHashOf(Real(index)), kNoEntry);
    ++by_stored_.count;
}

void Directory::ClearLookUps() {
    by_stored_ = {};
    by_alias_ = {};
    held_ = 0;
}

Directory::~Directory() {
    directory_watcher::Remove(watch_);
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

void Directory::Claim(std::size_t index, std::uint32_t alias, std::size_t holder) {
    Entry& e = entries_[index];
    e.named = true;
    e.alias = alias;
    Hold(index, holder);
}

// Gives a present plain file its reported name: the one it had before if
// still free, else its upper-case form if that is a free valid 8.3 name, else
// (only when aliases are allowed) the first free alias. Returns whether it
// has a name now.
bool Directory::Assign(std::size_t index, bool allow_alias) {
    const Entry& e = entries_[index];
    if (!e.present || !e.plain) return true;
    if (e.named) {
        const std::size_t holder = HolderOf(Reported(index));
        if (holder == kNoEntry) Hold(index, holder);
        if (holder == kNoEntry || holder == index) return true;
    }
    const std::string upper = dos_names::UpperCase(Real(index));
    if (dos_names::IsValidShortName(upper)) {
        const std::size_t holder = HolderOf(upper);
        if (holder == kNoEntry || holder == index) {
            Claim(index, 0, holder);
            return true;
        }
        // A file stored under a valid 8.3 name that another file only holds
        // as its alias takes its own name; the other gets the next free alias.
        if (allow_alias && dos_names::UpperCase(Real(holder)) != upper) {
            Claim(index, 0, holder);
            entries_[holder].named = false;
            Assign(holder, true);
            return true;
        }
    }
    if (!allow_alias) return false;
    for (std::uint32_t n = 1; n <= kLastEntryAlias; ++n) {
        const std::size_t holder = HolderOf(dos_names::Alias(Real(index), static_cast<int>(n)));
        if (holder == kNoEntry || holder == index) {
            Claim(index, n, holder);
            return true;
        }
    }
    return false;
}

std::size_t Directory::Append(std::string_view real) {
    const std::size_t index = AddEntry(real, false, false, false);
    IndexStoredName(index);
    return index;
}

// Sets one entry's state; returns whether it became a present plain file.
bool Directory::SetState(std::size_t index, bool present, bool plain) {
    Entry& e = entries_[index];
    const bool was = e.present && e.plain;
    if (was && !(present && plain)) Unhold(index);
    e.present = present;
    e.plain = plain;
    return present && plain && !was;
}

void Directory::List(std::size_t index) {
    if (entries_[index].listed) return;
    entries_[index].listed = true;
    order_.push_back(index);
    in_name_order_ = false;
}

namespace {

// Sorts [begin, end) in runs that are then merged, so that stop is asked
// between steps of bounded length.
template <class Iterator, class Before>
void SortInSteps(Iterator begin, Iterator end, Before before, StopCheck stop) {
    const auto n = static_cast<std::size_t>(end - begin);
    const auto at = [&](std::size_t i) { return begin + static_cast<std::ptrdiff_t>(i); };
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
}

// Sorts the keyed positions by their keys, a byte at a time from the last:
// each pass is stable, so it keeps the order the passes before it made. A
// byte that is the same in every key (the common start of a directory's
// names) takes no pass. stop is asked after each pass.
void SortByKey(std::vector<std::pair<std::uint64_t, std::size_t>>& keyed,
               std::vector<std::pair<std::uint64_t, std::size_t>>& scratch, StopCheck stop) {
    constexpr int kKeyBytes = 8;
    constexpr std::size_t kByteValues = 256;
    scratch.resize(keyed.size());
    for (int byte = 0; byte < kKeyBytes; ++byte) {
        const int shift = CHAR_BIT * byte;
        std::array<std::size_t, kByteValues> starts{};
        for (const auto& k : keyed) ++starts[(k.first >> shift) & (kByteValues - 1)];
        if (std::find(starts.begin(), starts.end(), keyed.size()) != starts.end()) continue;
        std::size_t next = 0;
        for (std::size_t& start : starts) next += std::exchange(start, next);
        for (const auto& k : keyed) scratch[starts[(k.first >> shift) & (kByteValues - 1)]++] = k;
        keyed.swap(scratch);
        if (stop != nullptr) stop();
    }
}

}  // namespace

// Sorted by a key of the first eight bytes, which decides nearly every
// comparison of a large directory's names without touching the names
// themselves; only names of equal keys are then compared whole.
void Directory::SortByName(std::vector<std::size_t>& indices, StopCheck stop) const {
    auto& keyed = g_scratch.keyed;
    keyed.clear();
    for (const std::size_t index : indices) {
        keyed.emplace_back(NameKey(Real(index)), index);
    }
    SortByKey(keyed, g_scratch.keyed_too, stop);
    const auto before = [this](const auto& a, const auto& b) {
        return dos_names::InNameOrder(Real(a.second), Real(b.second));
    };
    const std::size_t n = keyed.size();
    for (std::size_t low = 0; low < n;) {
        std::size_t high = low + 1;
        while (high < n && keyed[high].first == keyed[low].first) ++high;
        if (high - low > 1) {
            const auto begin = keyed.begin();
            SortInSteps(begin + static_cast<std::ptrdiff_t>(low),
                        begin + static_cast<std::ptrdiff_t>(high), before, stop);
        }
        low = high;
    }
    for (std::size_t i = 0; i < n; ++i) indices[i] = keyed[i].second;
}

void Directory::Unlist(std::span<const std::size_t> indices) {
    for (const std::size_t index : indices) entries_[index].listed = false;
}

void Directory::CutShort(bool first_read) {
    ReadScratch& scratch = g_scratch;
    stale_ = true;
    if (first_read) {
        // The map goes back to holding nothing.
        entries_.clear();
        names_.clear();
        order_.clear();
        ClearLookUps();
        return;
    }
    Abandon(scratch.arrived);
    Unlist(scratch.unlisted);
}

// Indexes a first read's entries in one probe each, and names on the way
// every plain file whose stored name in upper case is a valid 8.3 name. That
// name is its own unless another stored name is the same in upper case (a
// case twin): only then do name order and the files met before decide, so
// on meeting a twin these names are taken back and named in name order as
// any arrival is. Returns whether the names given here stand.
bool Directory::IndexEntries(StopCheck stop) {
    // A first read's tables hold nothing yet, so nothing is moved here.
    Reserve(by_stored_.slots, entries_.size(), kNoEntry,
            [this](std::uint32_t at) { return UpperHashOf(Real(at)); });
    std::vector<std::uint32_t>& slots = by_stored_.slots;
    bool twins = false;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        if (index % kSortRun == 0 && stop != nullptr) stop();
        const std::string_view real = Real(index);
        // The probe meets every name the same in upper case, and ends at the
        // slot this one takes.
        std::size_t slot = UpperHashOf(real) & Mask(slots);
        bool again = false;
        for (; slots[slot] != kNoEntry; slot = (slot + 1) & Mask(slots)) {
            const std::string_view other = Real(slots[slot]);
            if (other == real) {
                again = true;
                break;
            }
            twins = twins || SameIgnoringCase(other, real);
        }
        Entry& e = entries_[index];
        // A name that a rename during the read showed twice counts once.
        if (again) {
            e.present = false;
            continue;
        }
        slots[slot] = static_cast<std::uint32_t>(index);
        ++by_stored_.count;
        if (!twins && e.plain && dos_names::IsValidShortName(dos_names::UpperCase(real))) {
            e.named = true;
            e.alias = 0;
            e.holds = true;
            ++held_;
        }
    }
    if (!twins) return true;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
        Entry& e = entries_[index];
        e.named = false;
        e.holds = false;
    }
    held_ = 0;
    return false;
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
    ReadScratch& scratch = g_scratch;
    scratch.seen.assign(entries_.size(), false);
    scratch.arrived.clear();
    scratch.unlisted.clear();
    // A map read for the first time holds nothing to compare with: its
    // entries are only gathered while reading, and looked up by name once
    // the read is whole and their number known.
    const bool first_read = entries_.empty();
    if (relist) {
        for (const std::size_t index : order_) entries_[index].listed = false;
        order_.clear();
    }
    std::size_t arrived_listed = 0;
    if (const int error = ReadRecords(first_read, arrived_listed, stop)) {
        LeaveScratchSmall();
        return error;
    }
    try {
        MarkVanished();
        OrderNewEntries(first_read, arrived_listed, stop);
        in_name_order_ = relist || first_read || (in_name_order_ && scratch.unlisted.empty());
        order_.insert(order_.end(), scratch.unlisted.begin(), scratch.unlisted.end());
        NameArrivals(stop);
    } catch (...) {
        LeaveScratchSmall();
        throw;
    }
    LeaveScratchSmall();
    stale_ = false;
    return 0;
}

int Directory::ReadRecords(bool first_read, std::size_t& arrived_listed, StopCheck stop) {
    ReadScratch& scratch = g_scratch;
    for (;;) {
        char* const records = RecordRoom(scratch);
        const ssize_t n = getdents64(fd_, records, kRecordBytes);
        if (n < 0) {
            const int error = errno;
            CutShort(first_read);
            return error;
        }
        if (n == 0) {
            // A look ahead at the files asked for begins with their names.
            if (name_looks::SurveyWanted(fd_)) {
                std::vector<const char*> texts(entries_.size());
                for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = RealText(i);
                name_looks::OfferNames(fd_, texts);
            }
            return 0;
        }
        for (ssize_t at = 0; at < n;) {
            const char* record = records + at;
            unsigned short length;
            unsigned char type;
            std::memcpy(&length, record + offsetof(dirent64, d_reclen), sizeof length);
            std::memcpy(&type, record + offsetof(dirent64, d_type), sizeof type);
            at += length;
            const char* raw_name = record + offsetof(dirent64, d_name);
            if (Hidden(raw_name)) continue;
            bool plain = type == DT_REG;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fd_, raw_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                plain = S_ISREG(st.st_mode);
            }
            TakeInRecord(raw_name, plain, first_read, arrived_listed);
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
}

void Directory::TakeInRecord(std::string_view name, bool plain, bool first_read,
                             std::size_t& arrived_listed) {
    ReadScratch& scratch = g_scratch;
    if (first_read) {
        const std::size_t index = AddEntry(name, plain, true, true);
        scratch.unlisted.push_back(index);
        if (plain) scratch.arrived.push_back(index);
        return;
    }
    std::size_t index = IndexOfReal(name);
    if (index == kNoEntry) {
        index = Append(name);
        scratch.seen.push_back(true);
    } else {
        scratch.seen[index] = true;
    }
    Entry& e = entries_[index];
    const bool listed = e.listed;
    if (SetState(index, true, plain)) {
        scratch.arrived.push_back(index);
        arrived_listed += listed ? 1 : 0;
    }
    // Marked now, while the entry is at hand; put in its place in the
    // listing order once the read is whole.
    if (!listed) {
        e.listed = true;
        scratch.unlisted.push_back(index);
    }
}

void Directory::MarkVanished() {
    const ReadScratch& scratch = g_scratch;
    for (std::size_t i = 0; i < scratch.seen.size(); ++i) {
        if (!scratch.seen[i]) SetState(i, false, entries_[i].plain);
    }
}

void Directory::OrderNewEntries(bool first_read, std::size_t arrived_listed, StopCheck stop) {
    ReadScratch& scratch = g_scratch;
    try {
        scratch.named_first = first_read && IndexEntries(stop);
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
}

void Directory::NameArrivals(StopCheck stop) {
    ReadScratch& scratch = g_scratch;
    scratch.unnamed.clear();
    const std::span<const std::size_t> arrived = scratch.arrived;
    for (std::size_t i = 0; i < arrived.size(); ++i) {
        if (i % kNamesBetweenLooks == 0) AskToGoOn(stop, scratch.unnamed, arrived.subspan(i));
        if (scratch.named_first) {
            const Entry& e = entries_[arrived[i]];
            if (e.present && !e.named) scratch.unnamed.push_back(arrived[i]);
        } else if (!Assign(arrived[i], false)) {
            scratch.unnamed.push_back(arrived[i]);
        }
    }
    const std::span<const std::size_t> unnamed = scratch.unnamed;
    for (std::size_t i = 0; i < unnamed.size(); ++i) {
        if (i % kNamesBetweenLooks == 0) AskToGoOn(stop, unnamed.subspan(i));
        Assign(unnamed[i], true);
    }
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
    const std::size_t found = IndexOfReal(real);
    if (found == kNoEntry && !present) return;
    const std::size_t index = found == kNoEntry ? Append(real) : found;
    if (SetState(index, present, present ? plain : entries_[index].plain)) Assign(index, true);
    if (present) List(index);
}

bool Directory::OwnArrival(std::string_view real) {
    if (own_arrivals_.empty() || own_arrivals_.front() != real) return false;
    own_arrivals_.pop_front();
    return true;
}

std::optional<Found> Directory::Find(std::string_view name) const {
    const std::string upper = dos_names::UpperCase(name);
    if (const std::size_t holder = HolderOf(upper); holder != kNoEntry) return FoundAt(holder);
    return FindSameName(upper);
}

std::optional<Found> Directory::FindSameName(std::string_view name) const {
    const std::string upper = dos_names::UpperCase(name);
    // Of several stored names that are one in upper case, the first in name
    // order (of two the same in that order, the first entered).
    std::size_t best = kNoEntry;
    const std::vector<std::uint32_t>& slots = by_stored_.slots;
    if (slots.empty()) return std::nullopt;
    for (std::size_t slot = UpperHashOf(upper) & Mask(slots); slots[slot] != kNoEntry;
         slot = (slot + 1) & Mask(slots)) {
        const std::size_t index = slots[slot];
        if (!entries_[index].present || !SameInUpperCase(Real(index), upper)) continue;
        if (best == kNoEntry || dos_names::InNameOrder(Real(index), Real(best)) ||
            (!dos_names::InNameOrder(Real(best), Real(index)) && index < best)) {
            best = index;
        }
    }
    if (best == kNoEntry) return std::nullopt;
    return FoundAt(best);
}

std::optional<Found> Directory::FindStored(std::string_view real) const {
    const std::size_t index = IndexOfReal(real);
    if (index == kNoEntry || !entries_[index].present) return std::nullopt;
    return FoundAt(index);
}

std::string Directory::NextPlainFile(std::size_t& position, const dos_names::Pattern& pattern,
                                     std::int64_t* length) {
    while (position < order_.size()) {
        const std::size_t index = order_[position++];
        const Entry& e = entries_[index];
        if (!e.present || !e.plain || !ReportedMatches(index, pattern)) continue;
        // The map can lag behind the directory (another process's change
        // within one step of the time stamps): a name that is gone, or is no
        // plain file now, is not answered.
        struct stat st;
        std::int64_t found_length = -1;
        if (fstatat(fd_, RealText(index), &st, AT_SYMLINK_NOFOLLOW) != 0) {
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
        return Reported(index);
    }
    return "";
}

void Directory::NextPlainFiles(std::size_t& position, const dos_names::Pattern& pattern,
                               std::size_t most, std::vector<ListedFile>& files) {
    files.clear();
    std::vector<std::size_t> candidates;
    std::vector<const char*> names;
    std::vector<name_looks::Look> looks;
    while (files.size() < most && position < order_.size()) {
        candidates.clear();
        names.clear();
        while (candidates.size() < most - files.size() && position < order_.size()) {
            const std::size_t index = order_[position++];
            const Entry& e = entries_[index];
            if (!e.present || !e.plain || !ReportedMatches(index, pattern)) continue;
            candidates.push_back(index);
            names.push_back(RealText(index));
        }
        looks.resize(candidates.size());
        name_looks::LookAt(fd_, names, looks, candidates);
        // As NextPlainFile: a name gone, or no plain file now, is not answered.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const name_looks::Look& look = looks[i];
            if (!look.present) {
                SetState(candidates[i], false, true);
            } else if (look.known && !look.plain) {
                SetState(candidates[i], true, false);
            } else {
                files.push_back(ListedFile{Reported(candidates[i]), look.length});
            }
        }
    }
}

void Directory::Made(const std::string& real) {
    if (Hidden(real)) return;
    TakeInName(real, true, true);
    if (watch_ >= 0 && directory_watcher::OwnWatches()) {
        own_arrivals_.push_back(real);
    } else {
        StampOwnChange();
    }
}

void Directory::Refresh(const std::string& real) {
    // A watched directory hears of the change from its own event, which
    // every use of the map takes in first.
    if (watch_ >= 0 && directory_watcher::OwnWatches()) return;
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
