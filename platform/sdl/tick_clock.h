// The PC timer's tick: 65,536 counts of the 1,193,182 Hz timer, about
// 54.9 ms, as the window's platform counts it.
#pragma once

#include <cstdint>

namespace icondeck::platform {

constexpr std::int64_t kTimerHz = 1193182;
constexpr std::int64_t kTickDivisor = 65536;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// Whole ticks in elapsed_ns, without overflow for any run's length.
constexpr std::uint32_t TicksIn(std::int64_t elapsed_ns) {
    const std::int64_t seconds = elapsed_ns / kNsPerSecond;
    const std::int64_t ns = elapsed_ns % kNsPerSecond;
    const std::int64_t ticks = seconds * kTimerHz / kTickDivisor +
                               (seconds * kTimerHz % kTickDivisor * kNsPerSecond + ns * kTimerHz) /
                                   (kTickDivisor * kNsPerSecond);
    return static_cast<std::uint32_t>(ticks);
}

}  // namespace icondeck::platform
