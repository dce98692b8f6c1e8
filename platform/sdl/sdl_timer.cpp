// The 18.2 Hz tick on the monotonic clock, and the two waits. Both show the
// picture first and then block in SDL's event wait; nothing spins. A wait is
// cut into slices so that a signal, which cannot wake SDL's wait safely, is
// still seen within one slice.
#include <time.h>

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace icondeck::platform {

namespace {

// One tick is 65536 / 1193182 s: the PC timer's divisor over its clock.
constexpr std::int64_t kTimerHz = 1193182;
constexpr std::int64_t kTickDivisor = 65536;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kSignalSliceNs = 100'000'000;

const std::int64_t start_ns = sdl::NowNs();

std::int64_t TickStartNs(std::int64_t tick) {
    // The first instant at which TickCount() reaches tick, rounded up.
    const std::int64_t timer_counts = tick * kTickDivisor;
    return start_ns + timer_counts / kTimerHz * kNsPerSecond +
           (timer_counts % kTimerHz * kNsPerSecond + kTimerHz - 1) / kTimerHz;
}

void SleepNs(std::int64_t ns) {
    timespec span{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
    nanosleep(&span, nullptr);  // a signal ends it early, which is what we want
}

// Shows the picture, then blocks until an event, the deadline, or a request
// to end. True when an event arrived.
bool WaitUntil(std::int64_t deadline_ns) {
    for (;;) {
        sdl::CloseAudioWhenDone();
        sdl::Present();
        if (QuitRequest() >= 0) return false;
        const std::int64_t now = sdl::NowNs();
        if (now >= deadline_ns) return false;
        std::int64_t slice = std::min(deadline_ns - now, kSignalSliceNs);
        const std::int64_t present_in = sdl::PendingPresentDelayNs();
        if (present_in >= 0) slice = std::min(slice, std::max<std::int64_t>(present_in, 1'000'000));
        if (sdl::Window() == nullptr) {
            SleepNs(slice);
            continue;
        }
        const int slice_ms = static_cast<int>((slice + 999'999) / 1'000'000);
        SDL_Event event;
        const int got = SDL_WaitEventTimeout(&event, slice_ms);
        sdl::NoteEventsPumped();
        if (got != 0) {
            sdl::HandleEvent(event);
            sdl::TakeInEvents();
            return true;
        }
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
            timeout_ms < 0 ? INT64_MAX : sdl::NowNs() + std::int64_t{timeout_ms} * 1'000'000;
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
