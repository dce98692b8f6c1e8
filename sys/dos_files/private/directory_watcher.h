// The one inotify instance that watches the directories of the kept name
// maps. A forked child shares its parent's instance, and reading it would
// take the parent's events away: the child gives the instance up at its
// first use (LeaveParentWatches) and opens one of its own when it next
// watches a directory.
#pragma once

#include <sys/inotify.h>

#include <cstdint>
#include <string>
#include <vector>

namespace icondeck::directory_watcher {

// One change the instance reported: the watch it came from, its inotify
// mask, and the name in the directory (empty for the directory itself).
struct Event {
    int watch;
    std::uint32_t mask;
    std::string name;
};

// A watch on the directory open on directory_fd, or -1 where none can be had
// (the directory's time stamps then tell of changes).
int Add(int directory_fd);
// Ends a watch that Add gave, unless the instance is the parent's.
void Remove(int watch);

// Whether the instance is this process's own: false in a forked child until
// LeaveParentWatches, so a watch a map holds then hears nothing.
bool OwnWatches();
// In a forked child: closes the parent's instance and returns true, telling
// the caller that every watch it holds is gone. False in the process that
// opened it.
bool LeaveParentWatches();

// Whether an instance is open.
bool Open();
// Reads the events waiting into events (emptied first); false when there
// were none. drained tells whether the queue is empty now, so no further
// read is needed.
bool Read(std::vector<Event>& events, bool& drained);

}  // namespace icondeck::directory_watcher
