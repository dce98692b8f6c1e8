// The 18.2 Hz tick on the monotonic clock, and the two waits. Both show the
// picture first and then block until the display or the signal watcher has
// something; nothing spins, and a wait for a key has no timeout at all.
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/tick_clock.h"

namespace icondeck::platform {

namespace {

const std::int64_t start_ns = sdl::NowNs();

std::int64_t TickStartNs(std::int64_t tick) {
    // The first instant at which TickCount() reaches tick, rounded up.
    const std::int64_t timer_counts = tick * kTickDivisor;
    return start_ns + timer_counts / kTimerHz * kNsPerSecond +
           (timer_counts % kTimerHz * kNsPerSecond + kTimerHz - 1) / kTimerHz;
}

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNoDeadline = INT64_MAX;

int WholeMs(std::int64_t ns) {
    return static_cast<int>(std::min<std::int64_t>((ns + kNsPerMs - 1) / kNsPerMs, INT_MAX));
}

// Blocks on the descriptors until one is readable or timeout_ms pass (-1:
// no limit): the signal watcher's, and the X connection's when there is one.
void PollWake(int display_fd, int timeout_ms) {
    pollfd fds[2] = {{sdl::WakeFd(), POLLIN, 0}, {display_fd, POLLIN, 0}};
    poll(fds, display_fd >= 0 ? 2 : 1, timeout_ms);
}

// One wait of the window on an X display: everything the connection holds
// is taken in first, so that the descriptor tells the truth, and the wait
// then blocks on it. SDL's own wait is not used here: it would never return
// from a connection that was lost.
bool WaitOnDisplay(int display_fd, int timeout_ms) {
    if (sdl::PumpAndTakeInEvents()) return true;
    PollWake(display_fd, timeout_ms);
    return sdl::PumpAndTakeInEvents();
}

// The same through SDL's event wait, for other video drivers; the signal
// watcher wakes it with an event.
bool WaitInSdl(int timeout_ms) {
    SDL_Event event;
    const int got =
        timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
    sdl::NoteEventsPumped();
    if (got == 0) return false;
    sdl::HandleEvent(event);
    sdl::TakeInEvents();
    return true;
}

// Shows the picture, then blocks until an event, the deadline, or a request
// to end. True when an event arrived. Nothing but the deadline, a change
// still to be shown, a tone still playing or a note in the title puts a
// time limit on the wait.
bool WaitUntil(std::int64_t deadline_ns) {
    for (;;) {
        sdl::CloseAudioWhenDone();
        sdl::EndTitleNoteWhenDue();
        sdl::Present();
        if (QuitRequest() >= 0) return false;
        const std::int64_t now = sdl::NowNs();
        if (now >= deadline_ns) return false;
        std::int64_t wait_ns = deadline_ns - now;
        bool endless = deadline_ns == kNoDeadline;
        for (const std::int64_t due :
             {sdl::PendingPresentDelayNs(), sdl::AudioDoneInNs(), sdl::TitleNoteEndsInNs()}) {
            if (due < 0) continue;
            wait_ns = std::min(wait_ns, std::max(due, kNsPerMs));
            endless = false;
        }
        const int timeout_ms = endless ? -1 : WholeMs(wait_ns);
        if (sdl::Window() == nullptr) {
            PollWake(-1, timeout_ms);
            continue;
        }
        const int display_fd = sdl::DisplayFd();
        if (display_fd >= 0 ? WaitOnDisplay(display_fd, timeout_ms) : WaitInSdl(timeout_ms)) {
            return true;
        }
    }
}

}  // namespace

std::uint32_t TickCount() {
    return TicksIn(sdl::NowNs() - start_ns);
}

void WaitForEvent(int timeout_ms) {
    // An event that is already here ends the wait at once.
    if (sdl::TakeInEvents()) {
        sdl::Present();
    } else {
        // A negative timeout waits for an event without limit.
        const std::int64_t deadline =
            timeout_ms < 0 ? kNoDeadline : sdl::NowNs() + std::int64_t{timeout_ms} * kNsPerMs;
        WaitUntil(deadline);
    }
    sdl::NoteWaitEnded();
}

void WaitForTickOrEvent() {
    if (sdl::TakeInEvents()) {
        sdl::Present();
    } else {
        WaitUntil(TickStartNs(std::int64_t{TickCount()} + 1));
    }
    sdl::NoteWaitEnded();
}

}  // namespace icondeck::platform

namespace icondeck::platform::sdl {

std::int64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace icondeck::platform::sdl
