// The machine services for the command-line tools, which need no window:
// there is no display to open, no key ever arrives and nothing asks the
// program to end from inside. No signal becomes a request to end here:
// SIGINT, SIGTERM and SIGHUP end a tool as they end any small command (once
// the file replacer has removed its temporaries), where a request that only a
// polling loop would see could leave a batch running on.
// Nothing here links a display or sound library.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/tick_clock.h"

namespace icondeck::platform {

namespace {

// One tick is 65536 / 1193182 s: the PC timer's divisor over its clock.
constexpr int kMsPerTick = 55;

std::int64_t NowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * kNsPerSecond + now.tv_nsec;
}

const std::int64_t start_ns = NowNs();

// Sleeps without a descriptor to wake it: nothing but time ends a wait here.
void Sleep(int timeout_ms) {
    poll(nullptr, 0, timeout_ms);
}

}  // namespace

bool OpenWindow() {
    return false;
}

void CloseWindow() {}

bool WindowIsOpen() {
    return false;
}

void RefreshDuringWork() {}
void ShowFinishedPicture() {}

bool TakeKeyReport(KeyReport& /*report*/) {
    return false;
}

void WaitForEvent(int timeout_ms) {
    // No event comes: a wait without a timeout lasts until a signal ends
    // the process.
    if (timeout_ms < 0) {
        pause();
        return;
    }
    Sleep(timeout_ms);
}

std::uint32_t KeyDownCount() {
    return 0;
}

bool BreakPending() {
    return false;
}

void ClearPendingBreak() {}

bool TakePendingPause() {
    return false;
}

std::uint32_t TickCount() {
    return TicksIn(NowNs() - start_ns);
}

void WaitForTickOrEvent() {
    Sleep(kMsPerTick);
}

void Bell() {}

bool PromptAllowed() {
    return false;
}

int QuitRequest() {
    return -1;
}

[[noreturn]] void EndProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace icondeck::platform
