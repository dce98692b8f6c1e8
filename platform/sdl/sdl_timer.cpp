// The 18.2 Hz tick on the monotonic clock, and the two waits. Both show the
// picture first and then block in SDL's event wait; nothing spins, and a
// wait for a key has no timeout at all: a signal wakes it with an event of
// its own (see sdl_process.cpp).
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform {

namespace {

// One tick is 65536 / 1193182 s: the PC timer's divisor over its clock.
constexpr std::int64_t kTimerHz = 1193182;
constexpr std::int64_t kTickDivisor = 65536;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

const std::int64_t start_ns = sdl::NowNs();

std::int64_t TickStartNs(std::int64_t tick) {
    // The first instant at which TickCount() reaches tick, rounded up.
    const std::int64_t timer_counts = tick * kTickDivisor;
    return start_ns + timer_counts / kTimerHz * kNsPerSecond +
           (timer_counts % kTimerHz * kNsPerSecond + kTimerHz - 1) / kTimerHz;
}

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNoDeadline = INT64_MAX;
// When SDL's wait without a timeout ends with neither an event nor a lost
// display (which it should not do), the next waits are bounded by this, so
// a misbehaving wait can never turn into a spin.
constexpr int kFallbackWaitMs = 100;

int WholeMs(std::int64_t ns) {
    return static_cast<int>(std::min<std::int64_t>((ns + kNsPerMs - 1) / kNsPerMs, INT_MAX));
}

// Without a window there is no event queue; a signal is seen through the
// watcher's eventfd.
void SleepWithoutWindow(int timeout_ms) {
    pollfd wake{sdl::WakeFd(), POLLIN, 0};
    poll(&wake, 1, timeout_ms);  // -1 for none: only a signal ends it
}

// Shows the picture, then blocks until an event, the deadline, or a request
// to end. True when an event arrived. Nothing but the deadline, a change
// still to be shown or a tone still playing puts a time limit on the wait.
bool WaitUntil(std::int64_t deadline_ns) {
    bool bounded = false;
    for (;;) {
        sdl::CloseAudioWhenDone();
        sdl::Present();
        if (QuitRequest() >= 0) return false;
        const std::int64_t now = sdl::NowNs();
        if (now >= deadline_ns) return false;
        std::int64_t wait_ns = deadline_ns - now;
        bool endless = deadline_ns == kNoDeadline && !bounded;
        for (const std::int64_t due : {sdl::PendingPresentDelayNs(), sdl::AudioDoneInNs()}) {
            if (due < 0) continue;
            wait_ns = std::min(wait_ns, std::max(due, kNsPerMs));
            endless = false;
        }
        if (sdl::Window() == nullptr) {
            SleepWithoutWindow(endless ? -1 : WholeMs(wait_ns));
            continue;
        }
        SDL_Event event;
        const int got = endless ? SDL_WaitEvent(&event)
                                : SDL_WaitEventTimeout(
                                      &event, bounded ? std::min(kFallbackWaitMs, WholeMs(wait_ns))
                                                      : WholeMs(wait_ns));
        sdl::NoteEventsPumped();
        if (got != 0) {
            sdl::HandleEvent(event);
            sdl::TakeInEvents();
            return true;
        }
        if (endless) bounded = true;
    }
}

}  // namespace

std::uint32_t TickCount() {
    const std::int64_t elapsed = sdl::NowNs() - start_ns;
    const std::int64_t seconds = elapsed / kNsPerSecond;
    const std::int64_t ns = elapsed % kNsPerSecond;
    const std::int64_t ticks = seconds * kTimerHz / kTickDivisor +
                               (seconds * kTimerHz % kTickDivisor * kNsPerSecond + ns * kTimerHz) /
                                   (kTickDivisor * kNsPerSecond);
    return static_cast<std::uint32_t>(ticks);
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
