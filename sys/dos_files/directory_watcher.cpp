/*
 * Keeps one inotify instance for the process, opened by the first Add, and hands its queued events
 * to the caller through Read. A fork leaves the child sharing the parent's instance, so a flag set
 * in the child keeps Remove away from those watches. LeaveParentWatches then closes the child's
 * descriptor, and the next Add opens a new instance.
 */
#include "sys/dos_files/private/directory_watcher.h"

#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace icondeck::directory_watcher {

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Watcher {
    int inotify = -1;
    // Remembers that inotify_init1 failed, so later Adds return -1 without trying again until
    // LeaveParentWatches clears it.
    bool failed = false;
    bool forked = false;
    bool atfork_installed = false;
};
Watcher g_watcher;

void AfterFork() {
    g_watcher.forked = true;
}

int Instance() {
    if (g_watcher.inotify < 0 && !g_watcher.failed) {
        if (!g_watcher.atfork_installed) {
            // Only the child handler is given. Handlers cannot be taken back, so this is done
            // once, even when the instance is later replaced.
            pthread_atfork(nullptr, nullptr, AfterFork);
            g_watcher.atfork_installed = true;
        }
        g_watcher.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        g_watcher.failed = g_watcher.inotify < 0;
    }
    return g_watcher.inotify;
}

}  // namespace

int Add(int directory_fd) {
    const int instance = Instance();
    if (instance < 0) return -1;
    // Through the descriptor, so the watch is on the very directory opened.
    const std::string path = "/proc/self/fd/" + std::to_string(directory_fd);
    // Adding a directory that is already watched returns the watch number it has, not a second
    // one.
    return inotify_add_watch(instance, path.c_str(), kWatchMask);
}

void Remove(int watch) {
    if (watch >= 0 && g_watcher.inotify >= 0 && !g_watcher.forked) {
        inotify_rm_watch(g_watcher.inotify, watch);
    }
}

bool OwnWatches() {
    return !g_watcher.forked;
}

bool LeaveParentWatches() {
    if (!g_watcher.forked) return false;
    g_watcher.forked = false;
    // This drops only the child's reference; the parent's instance and its watches live on.
    if (g_watcher.inotify >= 0) close(g_watcher.inotify);
    g_watcher.inotify = -1;
    g_watcher.failed = false;
    return true;
}

bool Open() {
    return g_watcher.inotify >= 0;
}

bool Read(std::vector<Event>& events, bool& drained) {
    events.clear();
    drained = true;
    alignas(inotify_event) char buffer[16384];
    const ssize_t n = read(g_watcher.inotify, buffer, sizeof buffer);
    if (n <= 0) return false;
    // A read returns every event that fits: one that leaves room for the
    // largest event has emptied the queue, and no second read is needed.
    constexpr ssize_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;
    // With a 16-byte header and a NAME_MAX of 255 the largest event takes 272 bytes, so up to
    // 16112 bytes read means drained.
    drained = n <= static_cast<ssize_t>(sizeof buffer) - kLargestEvent;
    for (ssize_t at = 0; at < n;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + sizeof(inotify_event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        // The length counts the zero padding after the name, so the string is ended by the first
        // zero byte.
        events.push_back(Event{event.wd, event.mask, event.len > 0 ? std::string(name) : ""});
    }
    return true;
}

}  // namespace icondeck::directory_watcher
