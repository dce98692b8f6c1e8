#include "sys/pause.h"

#include "platform/platform.h"
#include "sys/keyboard_internal.h"

namespace icondeck {

namespace {

// A pause without limit waits for events only.
constexpr int kKeyWaitMs = platform::kNoTimeout;

}  // namespace

std::uint32_t PauseTicks(std::int32_t seconds) {
    if (seconds <= 0 || seconds >= 131072) return 0;
    const std::uint32_t s = static_cast<std::uint32_t>(seconds);
    // 18.2 ticks a second: 18 a second and one more every fifth of the way,
    // the extra tick of a five-second block falling after its third second.
    std::uint32_t ticks = 18 * s + s / 5;
    if (s % 5 == 3 || s % 5 == 4) ++ticks;
    return ticks;
}

void Pause(std::int32_t seconds) {
    ThrowIfQuitRequested();
    // Any key going down from now on ends the pause; keys already waiting
    // do not, and no key is taken from the buffer.
    const std::uint32_t key_downs = platform::KeyDownCount();
    const auto key_went_down = [key_downs] { return platform::KeyDownCount() != key_downs; };

    const std::uint32_t pause_ticks = PauseTicks(seconds);
    if (pause_ticks == 0) {
        while (!key_went_down()) {
            platform::WaitForEvent(kKeyWaitMs);
            ThrowIfQuitRequested();
        }
        return;
    }

    // The count starts at the next tick.
    const std::uint32_t called_at = platform::TickCount();
    while (platform::TickCount() == called_at) {
        if (key_went_down()) return;
        platform::WaitForTickOrEvent();
        ThrowIfQuitRequested();
    }
    const std::uint32_t started_at = platform::TickCount();
    while (platform::TickCount() - started_at < pause_ticks) {
        if (key_went_down()) return;
        platform::WaitForTickOrEvent();
        ThrowIfQuitRequested();
    }
}

}  // namespace icondeck
