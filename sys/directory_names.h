// The names of one POSIX directory as the DOS-style services see them: its
// entries in the order the file system gives them, each plain file with the
// upper-case 8.3 name or "~n" alias it is reported under, and look-up by
// those names ignoring case. A map is built once per directory and then kept
// current entry by entry (inotify events, or the directory's time stamps
// where no watch can be had), so no call rescans the directory.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace icondeck::directory_names {

struct Entry {
    std::string real;      // the name in the directory, as stored
    std::string reported;  // its short name or alias; kept while it is absent
    bool plain = false;    // a regular file
    bool present = false;  // false once it has left the directory
};

struct Directory {
    int fd = -1;  // the directory itself, for the *at calls
    dev_t dev = 0;
    ino_t ino = 0;
    int watch = -1;      // inotify watch, -1 when the time stamps are used
    bool stale = false;  // to be compared with the directory again
    timespec mtime{};
    timespec ctime{};
    bool settled = false;  // the stamps were taken well after the last change
    // Positions never move: an entry that leaves stays as absent, and comes
    // back in its old place when the same name is created again.
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> by_real;
    std::unordered_map<std::string, std::size_t> by_reported;  // present plain files only
    std::unordered_multimap<std::string, std::size_t> by_upper_real;

    ~Directory();
};

// The map of the directory at path ("" is the current directory), current as
// of this call. On failure returns null with the errno value in error.
std::shared_ptr<Directory> OpenDirectory(std::string_view path, int& error);

// Brings a map up to date with changes made since it was last used.
void Update(Directory& directory);

// The present entry a name leads to: a reported name or alias first, then
// the stored name ignoring case (the first one in directory order); null if
// none.
const Entry* Find(const Directory& directory, std::string_view name);

// Takes in the present state of one name, after the program itself has
// created or removed it.
void Refresh(Directory& directory, const std::string& real);

}  // namespace icondeck::directory_names
