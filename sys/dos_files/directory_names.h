// The names of one POSIX directory as the DOS-style services see them: its
// entries in name order (dos_names::InNameOrder), each plain file with the
// upper-case 8.3 name or "~n" alias it is reported under, and look-up by
// those names ignoring case. A map is built once per directory and then kept
// current entry by entry (inotify events, or the directory's time stamps
// where no watch can be had), so no look-up rescans the directory. Only a
// new listing reads it whole, to take in every change of the moment.
// Aliases are handed out in name order, so the same directory gives every
// file the same alias on every run; reported names and aliases stay the
// same for the whole run.
// The map itself is directory_names.cpp; the maps kept between calls and
// their bringing up to date are directory_cache.cpp, over the inotify
// watcher of private/directory_watcher.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sys/chunked_storage.h"
#include "sys/dos_files/dos_names.h"
#include "sys/dos_files/file_services.h"

namespace icondeck::directory_watcher {
struct Event;
}

namespace icondeck::directory_names {

// A name a look-up led to.
struct Found {
    std::string real;      // the name in the directory, as stored
    std::string reported;  // its short name or alias
    bool plain;            // a regular file
};

class Directory {
  public:
    // The map of the directory at path ("" is the current directory), current
    // as of this call; maps are kept between calls. On failure (the
    // directory cannot be opened or read) returns null with the errno value
    // in error: ENOENT for a directory that is not there (also where a file
    // stands in its place).
    static std::shared_ptr<Directory> Open(std::string_view path, int& error);
    // The same for a new listing: the directory is read afresh, once, and the
    // listing order is the name order of what it holds now (a watched map
    // that has heard of every change since its last whole read, none of
    // them a new name, is that already and is not read again). Names that
    // arrive later, while the listing goes on, follow at its end. stop is
    // asked between batches of the read; when it raises, the read is cut
    // short and left to be made again at the next use.
    static std::shared_ptr<Directory> OpenForListing(std::string_view path, int& error,
                                                     StopCheck stop);

    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();

    // The directory itself, for the *at calls.
    int Descriptor() const { return fd_; }

    // Brings the map up to date with changes made since it was last used.
    // Returns 0, or the errno value of a directory that cannot be read now
    // (the map then stays to be read again at its next use). stop as for
    // OpenForListing.
    int Update(StopCheck stop = nullptr);

    // The present entry a name leads to: a reported name or alias first, then
    // the stored name ignoring case (the first one in directory order).
    std::optional<Found> Find(std::string_view name) const;
    // The present entry stored under exactly this name (case counts), for a
    // caller that was given the real name and must not reach a case twin.
    std::optional<Found> FindStored(std::string_view real) const;
    // The present entry whose stored name is this name in upper case (case
    // ignored, an alias never), the first in name order: the only file that
    // creating or replacing the name may reach.
    std::optional<Found> FindSameName(std::string_view name) const;

    // The reported name of the first plain file at or after position (0 is
    // the start) of the listing order whose name matches, moving position
    // past it; "" when none is left. A name is answered only after a look at
    // the directory shows it still there, as a plain file; length, when
    // given, gets the length that look found (-1 when it could not tell).
    std::string NextPlainFile(std::size_t& position, const dos_names::Pattern& pattern,
                              std::int64_t* length = nullptr);
    // Up to most further plain files from position on, each with its length,
    // as NextPlainFile would answer them one by one; the looks at them are
    // made together (private/name_looks.h). Fewer than most only once the
    // listing order has no more.
    void NextPlainFiles(std::size_t& position, const dos_names::Pattern& pattern, std::size_t most,
                        std::vector<ListedFile>& files);

    // Takes in the present state of one name, after the program itself has
    // created or removed it.
    void Refresh(const std::string& real);
    // Takes in a plain file the program itself has just put under this name
    // (created, or renamed into place), without a look at it: the event of
    // that very change is then taken in without one too.
    void Made(const std::string& real);

    // Whether every change to the directory reaches this map as it happens:
    // it is watched, and the directory has neither moved nor gone since it
    // was opened. Asked after Update, such a map is as current as a new
    // Open of the same path would be, so a caller that keeps it for a
    // batch of files may use it again without looking the path up.
    // The removal of a directory is heard only once its last descriptor
    // closes, and this map holds one; but only an empty directory can be
    // removed, so a map that shows no plain file is never taken as in place.
    bool WatchedInPlace() const { return watch_ >= 0 && !moved_ && held_ > 0; }

  private:
    // Kept small, as a large directory has many (8 bytes): the stored name
    // lives in names_, and the reported name is made from it when asked for.
    struct Entry {
        std::uint32_t real_at = 0;  // where the name in the directory, as stored, is in names_
        // Its short name or alias, kept while it is absent: 0 for the stored
        // name in upper case, n for the stored name's n-th alias.
        std::uint32_t alias : 27 = 0;
        bool named : 1 = false;    // has a short name or alias
        bool plain : 1 = false;    // a regular file
        bool present : 1 = false;  // false once it has left the directory
        bool listed : 1 = false;   // has its place in the listing order
        bool holds : 1 = false;    // the present plain file its reported name leads to
    };
    static_assert(sizeof(Entry) == 8);
    // The highest alias number an entry keeps: more files of one alias
    // than a map of a directory could hold in memory.
    static constexpr std::uint32_t kLastEntryAlias = (std::uint32_t{1} << 27) - 1;
    // A look-up by name: positions in entries_, placed by a hash of the
    // name they are found under and probed in turn from there (empty slots
    // hold kNoEntry). The names themselves are read from the entries.
    struct PositionTable {
        std::vector<std::uint32_t> slots;
        std::size_t count = 0;
    };
    static constexpr std::uint32_t kNoEntry = UINT32_MAX;
    // Entries come 4,096 to a chunk (32 KB).
    static constexpr unsigned kEntryChunkShift = 12;

    Directory() = default;

    static std::shared_ptr<Directory> OpenMap(std::string_view path, int& error, bool relist,
                                              StopCheck stop);

    void Stamp(const struct stat& st, bool own_change = false);
    void StampOwnChange();
    bool Changed(const struct stat& st) const;
    // Gives the entry its stored name in upper case (alias 0) or an alias,
    // which holder (kNoEntry for none) holds now.
    void Claim(std::size_t index, std::uint32_t alias, std::size_t holder);
    bool Assign(std::size_t index, bool allow_alias);
    std::size_t Append(std::string_view real);
    std::size_t AddEntry(std::string_view real, bool plain, bool present, bool listed);
    // Its stored name, and the same ended by a zero byte; at hand in every
    // look-up, so defined here to be inlined.
    std::string_view Real(std::size_t index) const {
        const char* at = names_.At(entries_[index].real_at);
        return {at + 1, static_cast<unsigned char>(*at)};
    }
    const char* RealText(std::size_t index) const { return names_.At(entries_[index].real_at) + 1; }
    // Its short name or alias ("" for none); at most 15 characters, so
    // the string holds it without a block of its own.
    std::string Reported(std::size_t index) const;
    bool ReportedIs(std::size_t index, std::string_view name) const;
    bool ReportedMatches(std::size_t index, const dos_names::Pattern& pattern) const;
    Found FoundAt(std::size_t index) const;
    // The look-ups: the entry stored as real, the present plain file
    // reported as name (kNoEntry when none).
    std::size_t IndexOfReal(std::string_view real) const;
    std::size_t HolderOf(std::string_view name) const;
    // Makes the entry the one its reported name leads to, or no longer.
    void Hold(std::size_t index, std::size_t holder);
    void Unhold(std::size_t index);
    void IndexStoredName(std::size_t index);
    void ClearLookUps();
    bool SetState(std::size_t index, bool present, bool plain);
    // Returns 0 or the errno value of the failed read.
    int Reconcile(bool relist, StopCheck stop);
    // Reconcile's steps. The directory's records, each taken in: 0 or the
    // errno value of the failed read, which cuts the read short.
    int ReadRecords(bool first_read, std::size_t& arrived_listed, StopCheck stop);
    void TakeInRecord(std::string_view name, bool plain, bool first_read,
                      std::size_t& arrived_listed);
    // The entries the read did not meet have left the directory.
    void MarkVanished();
    // The new entries' name order, for the listing and for naming them.
    void OrderNewEntries(bool first_read, std::size_t arrived_listed, StopCheck stop);
    // Reported names for the arrivals: valid 8.3 names first, then aliases.
    void NameArrivals(StopCheck stop);
    // A read cut short, by a failure or by stop: the entries it found and
    // had not named yet leave again, and the map is to be read afresh.
    void Abandon(std::span<const std::size_t> unnamed);
    // Asks stop whether the read goes on; when it raises, the read is
    // abandoned (these entries unnamed) before the exception goes on up.
    void AskToGoOn(StopCheck stop, std::span<const std::size_t> unnamed,
                   std::span<const std::size_t> unnamed_too = {});
    void List(std::size_t index);
    // Takes back the listing marks of a read cut short.
    void Unlist(std::span<const std::size_t> indices);
    // Takes back what a read cut short had found: all of it for a first
    // read, else the entries it had not named yet and their listing marks.
    void CutShort(bool first_read);
    // The name look-ups of a first read's entries, made once it is whole,
    // and the plain files' 8.3 names where no case twin can change them:
    // returns whether those names were given.
    bool IndexEntries(StopCheck stop);
    // stop is asked between steps; when it raises, indices is left as it was.
    void SortByName(std::vector<std::size_t>& indices, StopCheck stop) const;
    void RefreshName(const std::string& real);
    void TakeInName(const std::string& real, bool present, bool plain);
    // Whether an arriving name is the next of the program's own, taken in
    // by Made already.
    bool OwnArrival(std::string_view real);

    // Takes in one change the watcher reported for this map's directory.
    void TakeInEvent(const directory_watcher::Event& event);
    // Takes in every watcher event waiting, for every kept map.
    static void DrainEvents();
    // In a forked child: gives up the parent's inotify instance.
    static void LeaveParentWatches();

    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int watch_ = -1;      // inotify watch, -1 when the time stamps are used
    bool moved_ = false;  // the watched directory was renamed since it was opened
    bool stale_ = false;  // to be compared with the directory again
    timespec mtime_{};
    timespec ctime_{};
    bool settled_ = false;  // the stamps were taken well after the last change
    // Positions never move: an entry that leaves stays as absent, and comes
    // back in its old place when the same name is created again.
    ChunkedVector<Entry, kEntryChunkShift> entries_;
    // The entries' stored names, each after a byte of its length (a file
    // name has at most 255) and ended by a zero byte.
    ChunkedText names_;
    // Positions in entries_, in name order as of the last full read, then
    // arrivals since.
    std::vector<std::uint32_t> order_;
    // order_ is the name order of the last whole read with no arrival after
    // it: with every change heard, a listing read afresh would give the same.
    bool in_name_order_ = false;
    // By stored name, placed by its upper-case form: an exact look-up, one
    // ignoring case and one by a reported name that is the stored name in
    // upper case probe the same slots.
    PositionTable by_stored_;
    // The present plain files reported under an alias; those reported
    // under their stored name in upper case are found through by_stored_.
    PositionTable by_alias_;
    std::size_t held_ = 0;  // present plain files with a reported name
    // Names Made took in whose own events are still to come, oldest first.
    std::deque<std::string> own_arrivals_;
};

// One step of a batch (one file of it). Within it the kept maps take in the
// changes waiting at their first use only: one look for the whole step, not
// one for each map used. What others change meanwhile is taken in at the
// next step's first use, as if it had come a moment later; the step's own
// new files reach the maps by Made.
class BatchStep {
  public:
    BatchStep();
    ~BatchStep();
    BatchStep(const BatchStep&) = delete;
    BatchStep& operator=(const BatchStep&) = delete;
};

// Whether the maps opened from now on watch their directories for changes
// (the default), or are kept current by the directories' time stamps alone,
// as where no watch can be had. A watch pays for itself in a map that is
// looked at again and again; a process that looks at a directory only a
// few times and ends, as a tool given one file does, spends more on setting
// the watch up and on the system's taking it down at exit than the looks
// cost.
void WatchDirectories(bool watch);

}  // namespace icondeck::directory_names
